// Lower EICAS: status list at the top left, trim indications at the top right,
// the cabin column, the two EGT dials with readouts at the bottom left, and a
// screen-off overlay tied to the shared "display" variable.
#include "eicas_lower.h"

namespace eicas_lower {

// Rows are indexed by Entry in eicas_lower.h, so both must change together: entry(kLeftN1) reads
// row 1, and a row inserted above it would make the red left-engine line test another variable.
MODULE_VAR variables[kTableSize] = {
    frame::var(0),    // placeholder, refreshed like the others
    frame::var(624),  // 0x270 left N1
    frame::var(323),  // 0x143 parking brake, refreshed only
};

// Kept outside the unnamed namespace because callbacks.cpp hands this same object to the overlay
// callback, while behaviour below passes its address to frame::dispatch.
MODULE_VAR display = frame::var(0);

}  // namespace eicas_lower

namespace {

using namespace eicas_lower;

// Tokens read through the elements' own source variables.
constexpr std::uint32_t kLeftEgt = 567;      // 0x237
constexpr std::uint32_t kRightEgt = 577;     // 0x241
// Drives the slider's y: 28 units times 0.392857142857143 is 11 pixels, the half range of the STAB
// scale drawn in art.cpp.
constexpr std::uint32_t kStabTrim = 783;     // 0x30F
constexpr std::uint32_t kAileronTrim = 785;  // 0x311
constexpr std::uint32_t kRudderTrim = 787;   // 0x313
constexpr std::uint32_t kCabinTemp = 341;    // 0x155
// Hides the Entry of the same name: the using directive makes that one visible only as if at
// global scope, so unqualified uses in this namespace get token 323, not table index 2.
constexpr std::uint32_t kParkBrake = 323;    // 0x143
// Hides Entry's kLeftN1 in the same way: here the name means token 624, while in callbacks.cpp it
// means row 1 of the table.
constexpr std::uint32_t kLeftN1 = 624;       // 0x270
constexpr std::uint32_t kRightN1 = 643;      // 0x283
constexpr std::uint32_t kSpoilerArm = 324;   // 0x144

// These numbers must agree with the bitmaps art.cpp registers under "eicas_lower". kLineNeedle
// serves both EGT needles and the rudder needle, so a change to that bitmap alters all three.
constexpr std::int32_t kBackground = 0x100;
constexpr std::int32_t kArtwork = 0x1100;
constexpr std::int32_t kLineNeedle = 0x1200;
constexpr std::int32_t kTrimPointer = 0x1300;
constexpr std::int32_t kAileronNeedle = 0x1400;
constexpr std::int32_t kOverlay = 0x1700;

// Text colours (COLORREF 0x00BBGGRR).
constexpr COLORREF32 kDialGreen = 0x00E400;
constexpr COLORREF32 kGreen = 0x00FF00;
constexpr COLORREF32 kWhite = 0xFFFFFF;
// Red is the low byte, so this is pure red; read as RRGGBB it would be blue.
constexpr COLORREF32 kRed = 0x0000FF;

constexpr const char* kArial = "Arial";

// Every string of this gauge is in "Arial".
constexpr ELEMENT_STRING string_element(ELEMENT_HEADER header, std::uint32_t token,
                                        StringCallback callback, PIXPOINT box,
                                        COLORREF32 text_color, COLORREF32 second_color) {
  // Has to stay constexpr: the constinit elements below are built through it, and a step that
  // needs run time would stop them compiling.
  return frame::string_element(header, token, callback, box, text_color, second_color, kArial);
}

// Pixels the needles point at for their calibration values (degrees are the
// host's). All four turn clockwise as the value rises.
NONLINEARITY left_egt_scale[] = {{{45, 168}, 400, 0}, {{10, 158}, 1990, 0}};
// From the pivot (74, 170), 400 lies due right at 90 degrees clockwise from up, and 1990 lies 17
// left and 9 up, at about 298, a sweep of some 208 degrees. art.cpp repeats these points to draw
// the arc, so move both together.
NONLINEARITY right_egt_scale[] = {{{93, 170}, 400, 0}, {{57, 161}, 1990, 0}};
// The middle point is needed because the halves differ: from the pivot (120, 45) the three points
// lie at about 27, 93 and 145 degrees. With the ends alone, zero would fall near 86 and miss the
// centre tick.
NONLINEARITY aileron_trim_scale[] = {
    {{129, 27}, -0.17, 0}, {{140, 46}, 0, 0}, {{129, 58}, 0.17, 0}};
// Runs below the pivot (140, 91) from right to left: about 118 degrees, 180 at zero, then about
// 235. The halves are unequal here too.
NONLINEARITY rudder_trim_scale[] = {
    {{157, 100}, -0.17, 0}, {{140, 110}, 0, 0}, {{126, 101}, 0.17, 0}};

// Declared ahead because each header below holds the address of the gauge header and, except for
// the last, of the next element, which are defined further down.
extern GAUGEHDR gauge_header;
extern ELEMENT_STATIC_IMAGE lower_background;
extern ELEMENT_ICON lower_artwork;
extern ELEMENT_NEEDLE left_egt_needle;
extern ELEMENT_NEEDLE right_egt_needle;
extern ELEMENT_STRING left_egt_readout;
extern ELEMENT_STRING right_egt_readout;
extern ELEMENT_SLIDER stab_trim_pointer;
extern ELEMENT_NEEDLE aileron_trim_needle;
extern ELEMENT_NEEDLE rudder_trim_needle;
extern ELEMENT_STRING oxy_readout;
extern ELEMENT_STRING cabin_temp_readout;
extern ELEMENT_STRING rate_readout;
extern ELEMENT_STRING l_eng_shutdown_red;
extern ELEMENT_STRING park_brake_on_red;
extern ELEMENT_STRING park_brake_white;
extern ELEMENT_STRING l_eng_shutdown_white;
extern ELEMENT_STRING r_eng_shutdown_red;
extern ELEMENT_STRING r_eng_shutdown_white;
extern ELEMENT_STRING spoil_arm_red;
extern ELEMENT_STRING spoil_white;
extern ELEMENT_ICON lower_display_overlay;

// The enum's kTableSize sizes the array and is also the count passed here, so the two cannot drift
// apart.
const frame::GaugeBehaviour behaviour = {variables, kTableSize, &display, nullptr, nullptr};

void FSAPI gauge_callback(GAUGEHDR*, std::int32_t service_id, std::uint32_t) {
  frame::dispatch(behaviour, service_id);
}

// Element chain, in draw order ---------------------------------------------------

ELEMENT_STATIC_IMAGE lower_background = {frame::header(ELEMENT_TYPE_STATIC_IMAGE, kBackground,
                                                       {0, 0}, {0, 0}, &gauge_header,
                                                       &lower_artwork.header, "lower_background")};

// Must precede the needles, pointer and text: apart from its cut-out windows the 181 x 226 bitmap
// is opaque and would cover them. Token 0 with zero scale and offset means it follows no live
// value.
ELEMENT_ICON lower_artwork = {
    .header = frame::header(ELEMENT_TYPE_ICON, kArtwork, {0, 0}, {0, 0}, &gauge_header,
                            &left_egt_needle.header, "lower_artwork"),
    .source = frame::var(0),
    .callback = frame::source_value_cb,
    .switch_type = ICON_SWITCH_TYPE_STEP_TO,
    .frame_count = 2,
    .scale = 0.0,
    .offset = 0.0,
};

// The anchor's x of 0 puts the pivot at the left end of the 17-pixel line, so all of it reaches
// outward and stops just inside the dial arc of radius 18. The pivot is repeated in art.cpp as
// kLeftEgtPivot.
ELEMENT_NEEDLE left_egt_needle = {
    .header = frame::header(ELEMENT_TYPE_NEEDLE, kLineNeedle, {26, 168}, {0, 3}, &gauge_header,
                            &right_egt_needle.header, "left_egt_needle"),
    .source = frame::var(kLeftEgt),
    .callback = left_egt_needle_cb,
    .nonlinearity = left_egt_scale,
    .nonlinearity_count = 2,
};

// nonlinearity_count is written by hand, so it must follow the rows of right_egt_scale; a larger
// number would describe points past the end of the array.
ELEMENT_NEEDLE right_egt_needle = {
    .header = frame::header(ELEMENT_TYPE_NEEDLE, kLineNeedle, {74, 170}, {0, 3}, &gauge_header,
                            &left_egt_readout.header, "right_egt_needle"),
    .source = frame::var(kRightEgt),
    .callback = right_egt_needle_cb,
    .nonlinearity = right_egt_scale,
    .nonlinearity_count = 2,
};

// The readout boxes reach from their positions to x = 183, two pixels beyond
// the gauge's right edge.
constinit ELEMENT_STRING left_egt_readout =
    string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {26, 155}, {0, 0}, &gauge_header,
                                 &right_egt_readout.header, "left_egt_readout"),
                   kLeftEgt, left_egt_readout_cb, {157, 14}, kDialGreen, 0x000000);

// Starts at x = 73 on the same row as the left readout, whose box runs from 26 to 183, so this box
// lies wholly inside that one and comes after it in the chain.
constinit ELEMENT_STRING right_egt_readout =
    string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {73, 155}, {0, 0}, &gauge_header,
                                 &stab_trim_pointer.header, "right_egt_readout"),
                   kRightEgt, right_egt_readout_cb, {110, 14}, kDialGreen, 0x000000);

// Beside the STAB scale; moves only vertically, about 11/28 pixel per unit.
ELEMENT_SLIDER stab_trim_pointer = {
    .header = frame::header(ELEMENT_TYPE_SLIDER, kTrimPointer, {152, 35}, {0, 0}, &gauge_header,
                            &aileron_trim_needle.header, "stab_trim_pointer"),
    .source_x = frame::var(0),
    .scale_x = 0.0,
    .callback_x = frame::source_x_cb,
    .source_y = frame::var(kStabTrim),
    .scale_y = 0.392857142857143,
    .callback_y = frame::source_y_cb,
};

// The pivot sits at x = 19 of the 34-pixel bitmap: 15 pixels point forward, just inside the arc of
// radius 16, and 19 trail behind, just inside the opposite arc of radius 20. Moving the anchor
// means redrawing both arcs.
ELEMENT_NEEDLE aileron_trim_needle = {
    .header = frame::header(ELEMENT_TYPE_NEEDLE, kAileronNeedle, {120, 45}, {19, 3}, &gauge_header,
                            &rudder_trim_needle.header, "aileron_trim_needle"),
    .source = frame::var(kAileronTrim),
    .callback = aileron_trim_needle_cb,
    .nonlinearity = aileron_trim_scale,
    .nonlinearity_count = 3,
};

// Anchored one pixel in from the left end, so 16 of the 17 pixels reach towards the arc of radius
// 18.
ELEMENT_NEEDLE rudder_trim_needle = {
    .header = frame::header(ELEMENT_TYPE_NEEDLE, kLineNeedle, {140, 91}, {1, 3}, &gauge_header,
                            &oxy_readout.header, "rudder_trim_needle"),
    .source = frame::var(kRudderTrim),
    .callback = rudder_trim_needle_cb,
    .nonlinearity = rudder_trim_scale,
    .nonlinearity_count = 3,
};

// Token 0 because the callback writes a fixed text and merely returns the source value. The
// column's boxes start at x = 146, three pixels right of where art.cpp ends the captions.
constinit ELEMENT_STRING oxy_readout =
    string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {146, 119}, {0, 0}, &gauge_header,
                                 &cabin_temp_readout.header, "oxy_readout"),
                   0, oxy_readout_cb, {37, 14}, kGreen, 0x80FFFF);

// The callback rounds to whole degrees and adds the unit: 21.6 shows as "22 C".
constinit ELEMENT_STRING cabin_temp_readout =
    string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {146, 132}, {0, 0}, &gauge_header,
                                 &rate_readout.header, "cabin_temp_readout"),
                   kCabinTemp, cabin_temp_readout_cb, {37, 14}, kWhite, 0x80FFFF);

constinit ELEMENT_STRING rate_readout =
    string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {146, 160}, {0, 0}, &gauge_header,
                                 &l_eng_shutdown_red.header, "rate_readout"),
                   0, rate_readout_cb, {37, 14}, kGreen, 0x80FFFF);

// Status list: each row has its red and white line at one place; where both
// show, the later one in the chain is drawn on top.
constinit ELEMENT_STRING l_eng_shutdown_red =
    string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {8, 14}, {0, 0}, &gauge_header,
                                 &park_brake_on_red.header, "l_eng_shutdown_red"),
                   0, l_eng_shutdown_red_cb, {175, 12}, kRed, 0x80FFFF);

// Position, not chain order, sets the row: this line stands at y = 5, above the engine line that
// precedes it. Rows are 9 pixels apart but boxes are 12 high, so neighbours overlap by 3.
constinit ELEMENT_STRING park_brake_on_red =
    string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {8, 5}, {0, 0}, &gauge_header,
                                 &park_brake_white.header, "park_brake_on_red"),
                   kParkBrake, park_brake_on_red_cb, {175, 12}, kRed, 0x80FFFF);

// Shows at exactly 0, the red line above 0, so the two never appear together; a negative value
// would hide both.
constinit ELEMENT_STRING park_brake_white =
    string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {8, 5}, {0, 0}, &gauge_header,
                                 &l_eng_shutdown_white.header, "park_brake_white"),
                   kParkBrake, park_brake_white_cb, {175, 12}, kWhite, 0x80FFFF);

// Reads N1 from its own source, while the red line takes it from the table. At 4.5 both tests hold
// and this line covers the red one; at 4.0 only red shows, at 5.0 only white.
constinit ELEMENT_STRING l_eng_shutdown_white =
    string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {8, 14}, {0, 0}, &gauge_header,
                                 &r_eng_shutdown_red.header, "l_eng_shutdown_white"),
                   kLeftN1, l_eng_shutdown_white_cb, {175, 12}, kWhite, 0x80FFFF);

constinit ELEMENT_STRING r_eng_shutdown_red =
    string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {8, 23}, {0, 0}, &gauge_header,
                                 &r_eng_shutdown_white.header, "r_eng_shutdown_red"),
                   kRightN1, r_eng_shutdown_red_cb, {175, 12}, kRed, 0x80FFFF);

constinit ELEMENT_STRING r_eng_shutdown_white =
    string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {8, 23}, {0, 0}, &gauge_header,
                                 &spoil_arm_red.header, "r_eng_shutdown_white"),
                   kRightN1, r_eng_shutdown_white_cb, {175, 12}, kWhite, 0x00FFFF);

constinit ELEMENT_STRING spoil_arm_red =
    string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {8, 32}, {0, 0}, &gauge_header,
                                 &spoil_white.header, "spoil_arm_red"),
                   kSpoilerArm, spoil_arm_red_cb, {175, 12}, kRed, 0x00FFFF);

// A new status line has to be linked in before the overlay, for instance by changing this next
// pointer, or the overlay would no longer cover it.
constinit ELEMENT_STRING spoil_white =
    string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {8, 32}, {0, 0}, &gauge_header,
                                 &lower_display_overlay.header, "spoil_white"),
                   kSpoilerArm, spoil_white_cb, {175, 12}, kWhite, 0x80FFFF);

// Screen-off overlay: last in the chain so it covers everything while
// "display" is 0.
ELEMENT_ICON lower_display_overlay = {
    .header = frame::header(ELEMENT_TYPE_ICON, kOverlay, {0, 0}, {0, 0}, &gauge_header, nullptr,
                            "lower_display_overlay"),
    .source = frame::var(0),
    .callback = lower_display_overlay_cb,
    .switch_type = ICON_SWITCH_TYPE_STEP_TO,
    .frame_count = 2,
    .scale = 0.0,
    .offset = 0.0,
};

// Only the head is listed; the other elements are reached through the next pointers, so one wrong
// link drops everything after it.
ELEMENT_HEADER* element_list[] = {&lower_background.header, nullptr};

// No clickable areas: an empty parent, closed at once.
MOUSERECT mouse_rects[] = {frame::parent_rect(), frame::end_parent_rect(), frame::end_of_list()};

GAUGEHDR gauge_header = frame::gauge_header("TARVELO", element_list, mouse_rects, gauge_callback);

}  // namespace

// Must stay outside the unnamed namespace, which would give it internal linkage and hide it from
// the linker.
GAUGESLINKAGE Linkage = frame::linkage(&gauge_header);
