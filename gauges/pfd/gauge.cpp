// Primary flight display: attitude sphere with bank scale and flight-director
// bars, speed tape on the left, altitude strip and drums on the right, the
// vertical-speed needle at the lower right, targets and mode labels along the
// top, and the heading arc with its pointers at the bottom. A full-size dark
// cover, tied to the shared "display" variable, blanks it all.
#include "pfd.h"

namespace pfd {

// The order is fixed by the Entry enum in pfd.h, since callbacks find a value by position, not by
// token: entry(kBank) reads variables[20], which must stay the row for token 80. A row added or
// removed in the middle shifts all those after it, so the enum and kTableSize must change in the
// same step. With too few rows the array would still compile, its tail filled with default
// records.
MODULE_VAR variables[kTableSize] = {
    frame::var(61),   // 0x3D indicated airspeed, refreshed only
    frame::var(74),   // 0x4A altitude, refreshed only
    frame::var(854),  // 0x356 selected course
    frame::var(81),   // 0x51 heading
    frame::var(108),  // 0x6C altitude targets shown
    frame::var(115),  // 0x73 selected speed shown
    frame::var(117),  // 0x75 selected Mach shown
    frame::var(44),   // 0x2C vertical deviation valid
    frame::var(107),  // 0x6B selected heading
    frame::var(106),  // 0x6A heading mode
    frame::var(105),  // 0x69 course mode
    frame::var(104),  // 0x68 refreshed only
    frame::var(112),  // 0x70 refreshed only
    frame::var(103),  // 0x67 autopilot
    frame::var(123),  // 0x7B autothrottle
    frame::var(0),    // placeholder, refreshed like the others
    frame::var(65),   // 0x41 vertical speed
    frame::var(556),  // 0x22C refreshed only
    frame::var(829),  // 0x33D aircraft altitude, metres
    frame::var(2),    // 0x2 ground elevation, 1/256 metre
    frame::var(80),   // 0x50 bank
    frame::var(740),  // 0x2E4 refreshed only
    frame::var(793),  // 0x319 flight-director pitch command
    frame::var(78),   // 0x4E pitch
    frame::var(792),  // 0x318 flight director on
    frame::var(794),  // 0x31A flight-director bank command
    frame::var(848),  // 0x350 navigation source
};

// Kept apart from the table and used from two sides: the behaviour record hands its address to the
// frame, and display_off_cover_cb passes this same object to the screen-off overlay. Both must go
// on naming one variable, or the cover would watch a value that is not kept up to date.
MODULE_VAR display = frame::var(0);

}  // namespace pfd

namespace {

using namespace pfd;

// Tokens read through the elements' own source variables.
constexpr std::uint32_t kAirspeed = 61;            // 0x3D
// One token drives three elements, the hundreds strip and the two drums. Each has its own source
// on it, and its callback picks out the part of the number it shows.
constexpr std::uint32_t kAltitude = 74;            // 0x4A
// A token, not a table position: pfd.h has kPitch = 23 for the row that holds this same token 78.
// frame::var takes the token, entry() takes the position, and mixing them up reads a different
// variable. The same holds for bank, heading and vertical speed below.
constexpr std::uint32_t kPitchSource = 78;         // 0x4E
constexpr std::uint32_t kBankSource = 80;          // 0x50
constexpr std::uint32_t kHeadingSource = 81;       // 0x51
constexpr std::uint32_t kVerticalSpeedSrc = 65;    // 0x41
constexpr std::uint32_t kLateralDeviation = 40;    // 0x28
constexpr std::uint32_t kVerticalDeviation = 41;   // 0x29
constexpr std::uint32_t kBearing = 59;             // 0x3B
constexpr std::uint32_t kDistance = 35;            // 0x23
constexpr std::uint32_t kSelectedAltitude = 109;   // 0x6D
constexpr std::uint32_t kSelectedSpeed = 116;      // 0x74
constexpr std::uint32_t kSelectedMach = 118;       // 0x76
constexpr std::uint32_t kBaroSetting = 76;         // 0x4C
constexpr std::uint32_t kAltitudeHoldLower = 120;  // 0x78
// The same token as table entry kSelectedCourse. The course readout prints it through its own
// source, while the course arrow and the deviation bar take it from the table.
constexpr std::uint32_t kCourseSource = 854;       // 0x356
constexpr std::uint32_t kSelectedHdgSource = 107;  // 0x6B

// Bitmap numbers, one for each element that draws a picture; strings pass NO_BITMAP instead. Their
// numeric order has no bearing on what is drawn over what, which the element chain alone decides.
constexpr std::int32_t kBackground = 0x100;
constexpr std::int32_t kCompassCard = 0x1200;
constexpr std::int32_t kBankPointer = 0x1400;
constexpr std::int32_t kHundredsStrip = 0x1600;
constexpr std::int32_t kDeviationBar = 0x1800;
constexpr std::int32_t kTenThousandsDrum = 0x2000;
constexpr std::int32_t kThousandsDrum = 0x2200;
constexpr std::int32_t kDiamond = 0x2400;
constexpr std::int32_t kVerticalSpeedNeedle = 0x2600;
constexpr std::int32_t kHeadingBug = 0x2800;
constexpr std::int32_t kSpeedTape = 0x3000;
constexpr std::int32_t kCourseArrow = 0x3200;
constexpr std::int32_t kBearingPointer = 0x3400;
constexpr std::int32_t kScaleOverlay = 0x3500;
constexpr std::int32_t kSphere = 0x3600;
constexpr std::int32_t kCover = 0x3800;
constexpr std::int32_t kRollBar = 0x4000;
constexpr std::int32_t kPitchBar = 0x4200;

// Centres about which the sphere and the heading-arc textures turn.
constexpr PIXPOINT kAttitudeCentre = {153, 137};
// Shared by the card, the course arrow, the deviation bar, the heading bug and the bearing
// pointer. They stay in register only while they turn about the same point, so move them together
// through this constant.
constexpr PIXPOINT kCardCentre = {153, 345};

// Text colours (COLORREF 0x00BBGGRR).
constexpr COLORREF32 kWhite = 0xFFFFFF;
constexpr COLORREF32 kGreen = 0x00FF00;
constexpr COLORREF32 kMagenta = 0xFF00FF;
constexpr COLORREF32 kPaleYellow = 0x80FFFF;
constexpr COLORREF32 kYellow = 0x00FFFF;
// Red is the low byte, so this is red 255, green 128, blue 64. Written in the RRGGBB order of web
// colours, the same digits would give a blue.
constexpr COLORREF32 kOrange = 0x4080FF;

// Every string of this gauge is in Arial (the rest of the record is the
// system's usual one).
constexpr ELEMENT_STRING string_element(ELEMENT_HEADER header, std::uint32_t token,
                                        StringCallback callback, PIXPOINT box,
                                        COLORREF32 text_color, COLORREF32 second_color) {
  // The frame:: prefix matters: the bare name would find this six-argument wrapper, not the
  // frame's function that also takes the font.
  return frame::string_element(header, token, callback, box, text_color, second_color, "Arial");
}

// A moving image with no x travel (x min and max 0, no x source).
constexpr ELEMENT_MOVING_IMAGE vertical_strip(ELEMENT_HEADER header, MovingImageCallback x_cb,
                                              std::uint32_t y_token, FLOAT64 y_min, FLOAT64 y_max,
                                              MovingImageCallback y_cb) {
  // The y limits go through in the order given, so a caller passing the larger value first
  // reverses the strip's travel. The x slot still needs a callback although x never moves, because
  // that callback may also set brightness or visibility, as the flight-director bars' do.
  return ELEMENT_MOVING_IMAGE{header, frame::var(0), 0.0, 0.0, x_cb, frame::var(y_token),
                              y_min,  y_max,         y_cb};
}

// A heading-arc sprite: turning about the card centre at full texture size.
constexpr ELEMENT_SPRITE arc_sprite(ELEMENT_HEADER header, std::uint32_t x_token, FLOAT64 x_scale,
                                    std::uint32_t rotation_token, FLOAT64 rotation_scale,
                                    SpriteCallback rotation_cb) {
  // The sign of rotation_scale sets the sense of turning: the card takes the heading at +1.0, the
  // pointers take an angle relative to the heading at -1.0. A pointer whose callback works out its
  // angle from the table passes rotation token 0. There is no y travel, and x_scale is 0 for all
  // but the deviation bar.
  return ELEMENT_SPRITE{header,
                        frame::var(x_token),
                        x_scale,
                        frame::source_x_cb,
                        frame::var(0),
                        0.0,
                        frame::source_y_cb,
                        frame::var(rotation_token),
                        rotation_scale,
                        rotation_cb,
                        1.0f,
                        1.0f};
}

// The 2 is the number of frames, and the callback's return value picks between them. The source is
// token 0, so a choice that depends on anything else has to come from the callback.
constexpr ELEMENT_ICON two_frame_icon(ELEMENT_HEADER header, IconCallback callback) {
  return ELEMENT_ICON{header, frame::var(0), callback, ICON_SWITCH_TYPE_STEP_TO, 2, 0.0, 0.0};
}

// Calibration points of the needles (degrees are the host's).
NONLINEARITY bank_scale[] = {{{87, 100}, 0, 0}, {{154, 62}, 60, 0}, {{222, 100}, 120, 0}};
// The end values match the clamp of 4000 either way in vertical_speed_needle_cb, so change them
// together. The scale is tighter towards the ends: 0 to 1000 moves the tip from (269,331) to
// (284,297), while 2000 to 4000 moves it only from (297,292) to (315,293). The seven points here
// must agree with nonlinearity_count in the needle's record.
NONLINEARITY vertical_speed_scale[] = {
    {{315, 378}, -4000, 0}, {{299, 370}, -2000, 0}, {{289, 367}, -1000, 0}, {{269, 331}, 0, 0},
    {{284, 297}, 1000, 0},  {{297, 292}, 2000, 0},  {{315, 293}, 4000, 0},
};

// The records form a cycle: each element holds the address of this header and of the next element,
// and this header leads back to the element list. Declaring them all first lets each definition
// name records that come later in the file.
extern GAUGEHDR gauge_header;
// These declarations follow the drawing order but do not set it; the next-element pointer in each
// header does. To insert an element, declare it here, point its predecessor at it and point it at
// the old successor. One that no header points to is never reached.
extern ELEMENT_STATIC_IMAGE pfd_background;
extern ELEMENT_ICON scale_overlay;
extern ELEMENT_SPRITE attitude_sphere;
extern ELEMENT_SPRITE compass_rose;
extern ELEMENT_NEEDLE bank_pointer;
extern ELEMENT_MOVING_IMAGE speed_tape;
extern ELEMENT_MOVING_IMAGE altitude_hundreds_strip;
extern ELEMENT_SPRITE course_arrow;
extern ELEMENT_SPRITE lateral_deviation_bar;
extern ELEMENT_MOVING_IMAGE altitude_ten_thousands_drum;
extern ELEMENT_MOVING_IMAGE altitude_thousands_drum;
extern ELEMENT_STRING selected_altitude_readout;
extern ELEMENT_STRING selected_speed_readout;
extern ELEMENT_STRING selected_mach_readout;
extern ELEMENT_STRING baro_setting_readout;
extern ELEMENT_SLIDER vertical_deviation_diamond;
extern ELEMENT_SPRITE heading_bug;
extern ELEMENT_STRING gps_source_label;
extern ELEMENT_STRING nav_source_label;
extern ELEMENT_STRING heading_mode_label;
extern ELEMENT_STRING course_mode_label;
extern ELEMENT_STRING autopilot_label;
extern ELEMENT_STRING autothrottle_label;
extern ELEMENT_STRING course_readout;
extern ELEMENT_STRING distance_readout;
extern ELEMENT_STRING heading_readout;
extern ELEMENT_STRING altitude_hold_lower_readout;
extern ELEMENT_NEEDLE vertical_speed_needle;
extern ELEMENT_STRING vertical_speed_readout;
extern ELEMENT_SPRITE bearing_pointer;
extern ELEMENT_STRING height_above_ground_readout;
extern ELEMENT_MOVING_IMAGE fd_pitch_bar;
extern ELEMENT_MOVING_IMAGE fd_roll_bar;
extern ELEMENT_ICON display_off_cover;

// kTableSize is both the array's bound and the count given here, so the frame's idea of the length
// follows the enum. The last two slots are left null.
const frame::GaugeBehaviour behaviour = {variables, kTableSize, &display, nullptr, nullptr};

// The header and the extra argument are ignored, because all that dispatch needs is in the one
// behaviour record of this module.
void FSAPI gauge_callback(GAUGEHDR*, std::int32_t service_id, std::uint32_t) {
  // The service id goes on unfiltered. The name binding of display at pre-initialise and the
  // refresh of the table both hang on this call, so holding back an id could leave the callbacks
  // with stale values.
  frame::dispatch(behaviour, service_id);
}

// Element chain, in draw order ---------------------------------------------------

// All pure black: nothing of it shows.
ELEMENT_STATIC_IMAGE pfd_background = {frame::header(ELEMENT_TYPE_STATIC_IMAGE, kBackground, {0, 0},
                                                     {0, 0}, &gauge_header, &scale_overlay.header,
                                                     "pfd_background")};

// Vertical-deviation marks and the vertical-speed scale; frame 0 always.
constinit ELEMENT_ICON scale_overlay =
    two_frame_icon(frame::header(ELEMENT_TYPE_ICON, kScaleOverlay, {239, 0}, {0, 0}, &gauge_header,
                                 &attitude_sphere.header, "scale_overlay"),
                   frame::source_value_cb);

// Sky and ground, raised by pitch and turned by bank about the attitude centre.
ELEMENT_SPRITE attitude_sphere = {
    .header = frame::header(ELEMENT_TYPE_SPRITE, kSphere, {0, 0}, kAttitudeCentre, &gauge_header,
                            &compass_rose.header, "attitude_sphere"),
    .source_x = frame::var(0),
    .scale_x = 0.0,
    .callback_x = frame::source_x_cb,
    .source_y = frame::var(kPitchSource),
    .scale_y = 2.675,
    .callback_y = frame::source_y_cb,
    .source_rotation = frame::var(kBankSource),
    .rotation_scale = -1.0,
    .callback_rotation = frame::source_rotation_cb,
    .texture_scale_x = 0.65f,
    .texture_scale_y = 0.65f,
};

// The card turns with the heading.
constinit ELEMENT_SPRITE compass_rose =
    arc_sprite(frame::header(ELEMENT_TYPE_SPRITE, kCompassCard, {0, 0}, kCardCentre, &gauge_header,
                             &bank_pointer.header, "compass_rose"),
               0, 0.0, kHeadingSource, 1.0, frame::source_rotation_cb);

// The source is only a filler, as bank_pointer_cb reads the bank from the table and adds 60. A
// bank of -60 gives 0, level gives 60 and +60 gives 120, which are the three values in bank_scale;
// a bank of 30 gives 90, between the middle and last points. The offset and the scale must change
// together.
ELEMENT_NEEDLE bank_pointer = {
    .header = frame::header(ELEMENT_TYPE_NEEDLE, kBankPointer, kAttitudeCentre, {1, 10},
                            &gauge_header, &speed_tape.header, "bank_pointer"),
    .source = frame::var(0),
    .callback = bank_pointer_cb,
    .nonlinearity = bank_scale,
    .nonlinearity_count = 3,
};

// The airspeed is used as it comes, with no callback to reshape it. The limits run from 345 down
// to 0, so 172.5 sits halfway along the tape.
constinit ELEMENT_MOVING_IMAGE speed_tape =
    vertical_strip(frame::header(ELEMENT_TYPE_MOVING_IMAGE, kSpeedTape, {7, 47}, {0, 0},
                                 &gauge_header, &altitude_hundreds_strip.header, "speed_tape"),
                   frame::source_x_cb, kAirspeed, 345.0, 0.0, frame::source_y_cb);

// Only the remainder after whole thousands moves the strip: 12345 gives 345. Climbing through
// 13000 takes it from near 999 back to 0, so the strip jumps to its other end just as the
// thousands drum steps from 2 to 3.
constinit ELEMENT_MOVING_IMAGE altitude_hundreds_strip =
    vertical_strip(frame::header(ELEMENT_TYPE_MOVING_IMAGE, kHundredsStrip, {267, 47}, {0, 0},
                                 &gauge_header, &course_arrow.header, "altitude_hundreds_strip"),
                   frame::source_x_cb, kAltitude, 999.0, 0.0, altitude_hundreds_y_cb);

// The angle is course minus heading, kept positive by adding 360 first. Course 10 on heading 350
// gives 20; course 350 on heading 10 gives 700, which is above 359 and so becomes 340. The
// deviation bar uses the same callback, which keeps it lined up with this arrow.
constinit ELEMENT_SPRITE course_arrow =
    arc_sprite(frame::header(ELEMENT_TYPE_SPRITE, kCourseArrow, {0, 0}, kCardCentre, &gauge_header,
                             &lateral_deviation_bar.header, "course_arrow"),
               0, 0.0, 0, -1.0, course_relative_angle_cb);

// -43/127: full-scale deviation moves the bar 43 pixels across the course line.
constinit ELEMENT_SPRITE lateral_deviation_bar =
    arc_sprite(frame::header(ELEMENT_TYPE_SPRITE, kDeviationBar, {0, 0}, kCardCentre, &gauge_header,
                             &altitude_ten_thousands_drum.header, "lateral_deviation_bar"),
               kLateralDeviation, -0.338582677165354, 0, -1.0, course_relative_angle_cb);

// The drum moves in whole steps, not smoothly, because the lower places are taken off before
// dividing: 37250 loses 7250, and 30000 / 10000 gives 3. It sits 12 pixels left of the thousands
// drum, so the two digits read in order.
constinit ELEMENT_MOVING_IMAGE altitude_ten_thousands_drum = vertical_strip(
    frame::header(ELEMENT_TYPE_MOVING_IMAGE, kTenThousandsDrum, {244, 116}, {0, 0}, &gauge_header,
                  &altitude_thousands_drum.header, "altitude_ten_thousands_drum"),
    frame::source_x_cb, kAltitude, 9.9, 0.0, altitude_ten_thousands_y_cb);

// For 37250 the callback takes off 250 and divides by 1000 to get 37, then keeps 7. Without that
// last modulo 10 the value would run past the 9.9 limit from 10000 upwards.
constinit ELEMENT_MOVING_IMAGE altitude_thousands_drum = vertical_strip(
    frame::header(ELEMENT_TYPE_MOVING_IMAGE, kThousandsDrum, {256, 116}, {0, 0}, &gauge_header,
                  &selected_altitude_readout.header, "altitude_thousands_drum"),
    frame::source_x_cb, kAltitude, 9.9, 0.0, altitude_thousands_y_cb);

// Left edge plus box width comes to 333 here (254 + 79) and in every other string of this gauge,
// so a string moved sideways needs its width changed by the same amount to keep the common right
// edge. The value is padded to five digits: 8000 shows as 08000.
constinit ELEMENT_STRING selected_altitude_readout =
    string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {254, 1}, {0, 0}, &gauge_header,
                                 &selected_speed_readout.header, "selected_altitude_readout"),
                   kSelectedAltitude, selected_altitude_readout_cb, {79, 26}, kWhite, kPaleYellow);

// Shown only while kSelectedSpeedFlag is exactly 1, and padded to three digits, so 85 reads 085.
// The Mach readout tests a flag of its own, and nothing here makes the two exclude each other.
constinit ELEMENT_STRING selected_speed_readout =
    string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {8, 24}, {0, 0}, &gauge_header,
                                 &selected_mach_readout.header, "selected_speed_readout"),
                   kSelectedSpeed, selected_speed_readout_cb, {325, 24}, kWhite, kPaleYellow);

// Shares its place with the selected speed; drawn over it when both show.
constinit ELEMENT_STRING selected_mach_readout =
    string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {8, 24}, {0, 0}, &gauge_header,
                                 &baro_setting_readout.header, "selected_mach_readout"),
                   kSelectedMach, selected_mach_readout_cb, {325, 24}, kWhite, kOrange);

// No flag hides this one: the callback only sets brightness and writes its own source with two
// decimals, as in "29.92 in".
constinit ELEMENT_STRING baro_setting_readout =
    string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {252, 230}, {0, 0}, &gauge_header,
                                 &vertical_deviation_diamond.header, "baro_setting_readout"),
                   kBaroSetting, baro_setting_cb, {81, 24}, kWhite, kYellow);

// 86/127: full-scale deviation puts the diamond on the outer marks.
ELEMENT_SLIDER vertical_deviation_diamond = {
    .header = frame::header(ELEMENT_TYPE_SLIDER, kDiamond, {247, 124}, {0, 0}, &gauge_header,
                            &heading_bug.header, "vertical_deviation_diamond"),
    .source_x = frame::var(0),
    .scale_x = 0.0,
    .callback_x = deviation_visibility_x_cb,
    .source_y = frame::var(kVerticalDeviation),
    .scale_y = 0.677165354330709,
    .callback_y = deviation_visibility_y_cb,
};

// Drawn after the card, the course arrow and the deviation bar, so it lies over them. Its angle
// comes from the table: selected heading 5 on heading 200 gives 5 + 360 - 200 = 165.
constinit ELEMENT_SPRITE heading_bug =
    arc_sprite(frame::header(ELEMENT_TYPE_SPRITE, kHeadingBug, {0, 0}, kCardCentre, &gauge_header,
                             &gps_source_label.header, "heading_bug"),
               0, 0.0, 0, -1.0, heading_bug_relative_angle_cb);

// Shows only when kNavSource is exactly 1, as the NAV label does for exactly 0. With any other
// value both are hidden, so a blank here does not imply NAV.
constinit ELEMENT_STRING gps_source_label =
    string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {160, 24}, {0, 0}, &gauge_header,
                                 &nav_source_label.header, "gps_source_label"),
                   0, gps_source_label_cb, {173, 22}, kWhite, kPaleYellow);

constinit ELEMENT_STRING nav_source_label =
    string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {160, 4}, {0, 0}, &gauge_header,
                                 &heading_mode_label.header, "nav_source_label"),
                   0, nav_source_label_cb, {173, 22}, kWhite, kPaleYellow);

constinit ELEMENT_STRING heading_mode_label =
    string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {62, 4}, {0, 0}, &gauge_header,
                                 &course_mode_label.header, "heading_mode_label"),
                   0, heading_mode_label_cb, {271, 22}, kWhite, kPaleYellow);

// This flag and the heading mode's are tested separately, so both labels can show at once; each
// has its own row for that reason.
constinit ELEMENT_STRING course_mode_label =
    string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {62, 24}, {0, 0}, &gauge_header,
                                 &autopilot_label.header, "course_mode_label"),
                   0, course_mode_label_cb, {271, 22}, kWhite, kPaleYellow);

// The text is fixed and the source is token 0. The value returned means nothing to the label;
// visibility comes only from kAutopilotFlag in the table.
constinit ELEMENT_STRING autopilot_label =
    string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {200, 4}, {0, 0}, &gauge_header,
                                 &autothrottle_label.header, "autopilot_label"),
                   0, autopilot_label_cb, {133, 22}, kWhite, kPaleYellow);

constinit ELEMENT_STRING autothrottle_label =
    string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {200, 24}, {0, 0}, &gauge_header,
                                 &course_readout.header, "autothrottle_label"),
                   0, autothrottle_label_cb, {133, 22}, kWhite, kPaleYellow);

constinit ELEMENT_STRING course_readout =
    string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {8, 235}, {0, 0}, &gauge_header,
                                 &distance_readout.header, "course_readout"),
                   kCourseSource, course_readout_cb, {325, 22}, kWhite, kYellow);

constinit ELEMENT_STRING distance_readout =
    string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {8, 254}, {0, 0}, &gauge_header,
                                 &heading_readout.header, "distance_readout"),
                   kDistance, distance_readout_cb, {325, 22}, kWhite, kYellow);

// This prints the selected heading, token 107, and not the aircraft's own heading, which is shown
// by the turn of the card. The heading bug marks the same value on the arc.
constinit ELEMENT_STRING heading_readout =
    string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {252, 250}, {0, 0}, &gauge_header,
                                 &altitude_hold_lower_readout.header, "heading_readout"),
                   kSelectedHdgSource, heading_readout_cb, {81, 22}, kWhite, kYellow);

// Tests the same flag as the selected altitude above it, so the two readouts appear and vanish
// together.
constinit ELEMENT_STRING altitude_hold_lower_readout = string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {254, 24}, {0, 0}, &gauge_header,
                  &vertical_speed_needle.header, "altitude_hold_lower_readout"),
    kAltitudeHoldLower, altitude_hold_lower_readout_cb, {79, 24}, kWhite, kPaleYellow);

// The needle reads its own source and the callback holds it within 4000 either way. A climb of
// 5200 therefore rests on the last calibration point, (315,293), while the number beside it keeps
// rising.
ELEMENT_NEEDLE vertical_speed_needle = {
    .header = frame::header(ELEMENT_TYPE_NEEDLE, kVerticalSpeedNeedle, {311, 331}, {1, 6},
                            &gauge_header, &vertical_speed_readout.header, "vertical_speed_needle"),
    .source = frame::var(kVerticalSpeedSrc),
    .callback = vertical_speed_needle_cb,
    .nonlinearity = vertical_speed_scale,
    .nonlinearity_count = 7,
};

// Takes the table entry rather than the needle's clamped value: 2000 shows 1.6 and 5000 shows 4.0,
// although the needle has stopped by then. It comes after the needle in the chain, so it is drawn
// over it.
constinit ELEMENT_STRING vertical_speed_readout =
    string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {295, 322}, {0, 0}, &gauge_header,
                                 &bearing_pointer.header, "vertical_speed_readout"),
                   0, vertical_speed_readout_cb, {38, 22}, kGreen, kYellow);

// Unlike the course arrow and the heading bug, this pointer takes its angle straight from its
// source, with no heading subtracted in this gauge.
constinit ELEMENT_SPRITE bearing_pointer =
    arc_sprite(frame::header(ELEMENT_TYPE_SPRITE, kBearingPointer, {0, 0}, kCardCentre,
                             &gauge_header, &height_above_ground_readout.header, "bearing_pointer"),
               0, 0.0, kBearing, -1.0, frame::source_rotation_cb);

// Two table entries make up the value, so the source is only a filler. With an altitude of 900
// metres and a ground elevation of 51200 units (200 metres), it is 2952 - 656 = 2296 feet and
// shows; at 1000 metres it is 2624 and is hidden.
constinit ELEMENT_STRING height_above_ground_readout =
    string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {193, 232}, {0, 0}, &gauge_header,
                                 &fd_pitch_bar.header, "height_above_ground_readout"),
                   0, height_above_ground_cb, {140, 26}, kMagenta, kYellow);

// The flight-director bars, seen through a square window on the attitude
// centre; both show only while the flight director is on.
ELEMENT_MOVING_IMAGE fd_pitch_bar = {
    .header = frame::header(ELEMENT_TYPE_MOVING_IMAGE, kPitchBar, {96, 79}, {0, 0}, &gauge_header,
                            &fd_roll_bar.header, "fd_pitch_bar"),
    .source_x = frame::var(0),
    .min_x = 0.0,
    .max_x = 0.0,
    .callback_x = fd_visibility_x_cb,
    .source_y = frame::var(0),
    .min_y = -15.0,
    .max_y = 15.0,
    .callback_y = fd_pitch_bar_y_cb,
};

// The mirror of the pitch bar: here x carries the error, command minus bank, and y stays still.
// The limits run from 25 to -25, the opposite order to the pitch bar's, which sets the side the
// bar moves to; swapping them would reverse the cue. Both axis callbacks set the hidden state from
// the same flag, so it does not matter which runs last.
ELEMENT_MOVING_IMAGE fd_roll_bar = {
    .header = frame::header(ELEMENT_TYPE_MOVING_IMAGE, kRollBar, {96, 79}, {0, 0}, &gauge_header,
                            &display_off_cover.header, "fd_roll_bar"),
    .source_x = frame::var(0),
    .min_x = 25.0,
    .max_x = -25.0,
    .callback_x = fd_roll_bar_x_cb,
    .source_y = frame::var(0),
    .min_y = 0.0,
    .max_y = 0.0,
    .callback_y = fd_visibility_y_cb,
};

// Screen-off cover: last in the chain so it covers everything while
// "display" is 0.
constinit ELEMENT_ICON display_off_cover =
    two_frame_icon(frame::header(ELEMENT_TYPE_ICON, kCover, {0, 0}, {0, 0}, &gauge_header, nullptr,
                                 "display_off_cover"),
                   display_off_cover_cb);

// Only the head of the chain is listed; the other elements are reached through the next pointers.
// The null closes the list and must stay last.
ELEMENT_HEADER* element_list[] = {&pfd_background.header, nullptr};

// No clickable areas: an empty parent, closed at once.
MOUSERECT mouse_rects[] = {frame::parent_rect(), frame::end_parent_rect(), frame::end_of_list()};

// Closes the cycle: the elements already hold this record's address, and here it takes the list,
// the mouse areas and the callback. It must remain a single object, because the linkage below
// exposes this same one.
GAUGEHDR gauge_header = frame::gauge_header("TARVELO", element_list, mouse_rects, gauge_callback);

}  // namespace

// Stands outside the unnamed namespace on purpose, since inside it the symbol would have internal
// linkage and could not be found by name from outside the module.
GAUGESLINKAGE Linkage = frame::linkage(&gauge_header);
