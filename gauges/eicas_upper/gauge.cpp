// Upper EICAS: engine dials and readouts on the left, the message list, gear,
// slats/flaps and fuel quantities on the right, and a screen-off overlay tied to
// the shared "display" variable.
#include "eicas_upper.h"

namespace eicas_upper {

// Positions matter here, because callbacks index this table through Entry: row 10 has to stay the
// gear position for kGear to read it. The rows with no Entry name (8, 9, 14 to 17, 20 to 22 and
// 24) keep the later indexes in place, so dropping one would shift every value after it. A new row
// needs a matching enumerator and a larger kTableSize.
MODULE_VAR variables[kTableSize] = {
    frame::var(631),  // 0x277 left ITT
    frame::var(650),  // 0x28A right ITT
    frame::var(561),  // 0x231 left oil temperature
    frame::var(562),  // 0x232 left oil pressure
    frame::var(626),  // 0x272 left FAN
    frame::var(571),  // 0x23B right oil temperature
    frame::var(572),  // 0x23C right oil pressure
    frame::var(645),  // 0x285 right FAN
    frame::var(334),  // 0x14E refreshed only
    frame::var(331),  // 0x14B refreshed only
    frame::var(332),  // 0x14C gear position
    frame::var(328),  // 0x148 slats/flaps position
    frame::var(304),  // 0x130 left fuel quantity
    frame::var(303),  // 0x12F right fuel quantity
    frame::var(0),    // placeholder, refreshed like the others
    frame::var(323),  // 0x143 refreshed only
    frame::var(900),  // 0x384 refreshed only
    frame::var(378),  // 0x17A refreshed only
    frame::var(377),  // 0x179 right fuel low pressure
    frame::var(376),  // 0x178 left fuel low pressure
    frame::var(893),  // 0x37D refreshed only
    frame::var(892),  // 0x37C refreshed only
    frame::var(891),  // 0x37B refreshed only
    frame::var(868),  // 0x364 passenger door
    frame::var(740),  // 0x2E4 refreshed only
};

// Kept apart from the table and handed to the framework by address through behaviour. It starts
// with token 0, since it is found by name and not by number. The overlay callback reads this same
// object, so the two uses have to stay on one variable.
MODULE_VAR display = frame::var(0);

}  // namespace eicas_upper

namespace {

using namespace eicas_upper;

// Tokens read through the elements' own source variables.
constexpr std::uint32_t kLeftN1 = 624;         // 0x270
// In each engine pair of this gauge the right token is the left one plus 19: 624 and 643 here, 625
// and 644 for N2, 638 and 657 for fuel flow. The table follows the same step for ITT and FAN.
constexpr std::uint32_t kRightN1 = 643;        // 0x283
constexpr std::uint32_t kLeftN2 = 625;         // 0x271
constexpr std::uint32_t kRightN2 = 644;        // 0x284
constexpr std::uint32_t kLeftFuelFlow = 638;   // 0x27E
constexpr std::uint32_t kRightFuelFlow = 657;  // 0x291

// These ids have to match the ART_BITMAP registrations made under "eicas_upper" in art.cpp. This
// one is the full 168 x 220 area with nothing drawn in it; the visible dials come from kArtwork.
constexpr std::int32_t kBackground = 0x100;
// One 17 x 6 arrow serves the six N1, ITT and N2 needles, so a change to its size or pivot affects
// them all.
constexpr std::int32_t kArrowNeedle = 0x1100;
constexpr std::int32_t kBarNeedle = 0x1200;
// First of three consecutive ids, 0x1300 to 0x1302: yellow UP, red UP, green DN. The icon's
// frame_count has to agree with the number of frames registered from here on.
constexpr std::int32_t kGearFrames = 0x1300;
// First of five consecutive ids, 0x1400 to 0x1404, ordered by growing bar length: none, then 19,
// 35, 51 and 67 pixels.
constexpr std::int32_t kSlatsFlapsFrames = 0x1400;
constexpr std::int32_t kArtwork = 0x1600;
constexpr std::int32_t kOverlay = 0x1800;

// Text colours (COLORREF 0x00BBGGRR).
constexpr COLORREF32 kGreen = 0x00FF00;
// The low byte is red in this layout, so the digits read the other way round from the usual RRGGBB
// notation.
constexpr COLORREF32 kRed = 0x0000FF;
constexpr COLORREF32 kYellow = 0x00FFFF;

constexpr const char* kArial = "Arial";
// The narrow face is used by the message rows, whose text has to fit an 80-pixel box; the numeric
// readouts use kArial.
constexpr const char* kArialNarrow = "Arial Narrow";

// Pixels the needles point at for their calibration values (degrees are the
// host's).
NONLINEARITY left_n1_scale[] = {{{43, 30}, 0, 0}, {{5, 24}, 90, 0}, {{10, 16}, 114, 0}};
// Each row pairs a gauge pixel with the value at which the needle points to it. The pixels are
// absolute, so they belong to the pivot at (66, 30). The last row lies 13 left of and 14 above
// that pivot, which is about 317 degrees clockwise from the top, the end angle passed to
// engine_dial for this dial. Moving the needle means changing the pivot, this scale and the
// artwork together.
NONLINEARITY right_n1_scale[] = {{{86, 29}, 0, 0}, {{48, 26}, 90, 0}, {{53, 16}, 114, 0}};
// The values are degrees Celsius, as the callback converts before returning: 2112 Rankine gives
// (2112 - 492) * 5 / 9 = 900, the last row. Two rows are enough here, and nonlinearity_count in
// the needle has to say 2.
NONLINEARITY left_itt_scale[] = {{{42, 72}, 0, 0}, {{7, 63}, 900, 0}};
NONLINEARITY right_itt_scale[] = {{{86, 73}, 0, 0}, {{49, 64}, 900, 0}};
// The last row is 10 left of and 13 above the pivot at (21, 113), about 322 degrees, where the
// drawn green arc ends.
NONLINEARITY left_n2_scale[] = {{{41, 116}, 0, 0}, {{5, 107}, 90, 0}, {{11, 100}, 110, 0}};
NONLINEARITY right_n2_scale[] = {{{86, 116}, 0, 0}, {{48, 110}, 90, 0}, {{54, 102}, 110, 0}};
// FAN values are fractions, because fan_needle divides the table entry by 100: an entry of 90
// returns 0.9 and reaches the last row. The first pixel is 8 left of and 15 below the pivot (32,
// 193), about 208 degrees, which is the start of the red arc in the artwork.
NONLINEARITY left_fan_scale[] = {{{24, 208}, 0, 0}, {{14, 195}, 0.3, 0}, {{18, 178}, 0.9, 0}};
// Same values as the left FAN but measured from the pivot at (77, 193), which gives 205 degrees at
// zero and 319 at 0.9, the two angles used by fan_dial.
NONLINEARITY right_fan_scale[] = {{{70, 208}, 0, 0}, {{60, 195}, 0.3, 0}, {{64, 178}, 0.9, 0}};

// The records refer to each other in a circle: the gauge header leads to the element list, each
// element points to the next one and back to the gauge header. Declaring them first lets an
// initialiser take the address of a record defined further down. Inside the unnamed namespace
// these names stay local to this translation unit despite extern.
extern GAUGEHDR gauge_header;
extern ELEMENT_STATIC_IMAGE upper_background;
extern ELEMENT_ICON upper_artwork;
extern ELEMENT_NEEDLE left_n1_needle;
extern ELEMENT_NEEDLE right_n1_needle;
extern ELEMENT_NEEDLE left_itt_needle;
extern ELEMENT_NEEDLE right_itt_needle;
extern ELEMENT_STRING left_n1_readout;
extern ELEMENT_STRING right_n1_readout;
extern ELEMENT_STRING left_itt_readout;
extern ELEMENT_STRING right_itt_readout;
extern ELEMENT_NEEDLE left_n2_needle;
extern ELEMENT_NEEDLE right_n2_needle;
extern ELEMENT_STRING left_n2_readout;
extern ELEMENT_STRING right_n2_readout;
extern ELEMENT_STRING left_fuel_flow_readout;
extern ELEMENT_STRING left_oil_temp_readout;
extern ELEMENT_STRING left_oil_press_low_readout;
extern ELEMENT_STRING left_oil_press_readout;
extern ELEMENT_STRING left_fan_readout;
extern ELEMENT_NEEDLE left_fan_needle;
extern ELEMENT_STRING right_fuel_flow_readout;
extern ELEMENT_STRING right_oil_temp_readout;
extern ELEMENT_STRING right_oil_press_low_readout;
extern ELEMENT_STRING right_oil_press_readout;
extern ELEMENT_STRING right_fan_readout;
extern ELEMENT_NEEDLE right_fan_needle;
extern ELEMENT_ICON gear_icon;
extern ELEMENT_ICON slats_flaps_icon;
extern ELEMENT_STRING left_fuel_qty_readout;
extern ELEMENT_STRING right_fuel_qty_readout;
extern ELEMENT_STRING total_fuel_readout;
extern ELEMENT_STRING l_eng_oil_press_red;
extern ELEMENT_STRING l_eng_oil_press_yellow;
extern ELEMENT_STRING r_eng_oil_press_red;
extern ELEMENT_STRING r_eng_oil_press_yellow;
extern ELEMENT_STRING ob_brake_press_message;
extern ELEMENT_STRING service_door_message;
extern ELEMENT_STRING r_fuel_lo_press_yellow;
extern ELEMENT_STRING r_fuel_lo_press_red;
extern ELEMENT_STRING l_fuel_lo_press_red;
extern ELEMENT_STRING l_fuel_lo_press_yellow;
extern ELEMENT_STRING r_fuel_pump_message;
extern ELEMENT_STRING l_fuel_pump_message;
extern ELEMENT_STRING slats_flaps_readout;
extern ELEMENT_STRING passenger_door_red;
extern ELEMENT_STRING passenger_door_yellow;
extern ELEMENT_ICON upper_display_overlay;

// Gives the shared dispatcher the table with its length and the address of display. The two
// remaining slots are null for this gauge.
const frame::GaugeBehaviour behaviour = {variables, kTableSize, &display, nullptr, nullptr};

// The host calls this with a service id, and the work is passed on to the framework together with
// behaviour. The gauge pointer and the last argument are left unnamed because nothing here depends
// on them.
void FSAPI gauge_callback(GAUGEHDR*, std::int32_t service_id, std::uint32_t) {
  frame::dispatch(behaviour, service_id);
}

// Element chain, in draw order ---------------------------------------------------

ELEMENT_STATIC_IMAGE upper_background = {frame::header(ELEMENT_TYPE_STATIC_IMAGE, kBackground,
                                                       {0, 0}, {0, 0}, &gauge_header,
                                                       &upper_artwork.header, "upper_background")};

// Carries the dial arcs, marks and captions as one full-size picture. It comes straight after the
// empty background so that needles and digits are drawn on top of it; later in the chain it would
// be drawn over them.
ELEMENT_ICON upper_artwork = {
    .header = frame::header(ELEMENT_TYPE_ICON, kArtwork, {0, 0}, {0, 0}, &gauge_header,
                            &left_n1_needle.header, "upper_artwork"),
    .source = frame::var(0),
    .callback = frame::source_value_cb,
    .switch_type = ICON_SWITCH_TYPE_STEP_TO,
    .frame_count = 2,
    .scale = 0.0,
    .offset = 0.0,
};

// {24, 29} is the pivot on the gauge, the same pixel art.cpp uses as this dial's centre, and {1,
// 5} is the pivot inside the arrow bitmap. The callback returns this record's own source value, so
// the N1 token has to be set here and not in the table.
ELEMENT_NEEDLE left_n1_needle = {
    .header = frame::header(ELEMENT_TYPE_NEEDLE, kArrowNeedle, {24, 29}, {1, 5}, &gauge_header,
                            &right_n1_needle.header, "left_n1_needle"),
    .source = frame::var(kLeftN1),
    .callback = left_n1_needle_cb,
    .nonlinearity = left_n1_scale,
    .nonlinearity_count = 3,
};

// This pivot sits one pixel lower than the left one, so the two N1 dials need separate scales and
// end angles.
ELEMENT_NEEDLE right_n1_needle = {
    .header = frame::header(ELEMENT_TYPE_NEEDLE, kArrowNeedle, {66, 30}, {1, 5}, &gauge_header,
                            &left_itt_needle.header, "right_n1_needle"),
    .source = frame::var(kRightN1),
    .callback = right_n1_needle_cb,
    .nonlinearity = right_n1_scale,
    .nonlinearity_count = 3,
};

// The source is token 0 because the callback takes the temperature from the kLeftItt table entry.
// It converts to Celsius and holds the result at 0, so 1392 Rankine returns 500, while anything
// below 492 rests on the zero mark.
ELEMENT_NEEDLE left_itt_needle = {
    .header = frame::header(ELEMENT_TYPE_NEEDLE, kArrowNeedle, {23, 71}, {1, 5}, &gauge_header,
                            &right_itt_needle.header, "left_itt_needle"),
    .source = frame::var(0),
    .callback = left_itt_needle_cb,
    .nonlinearity = left_itt_scale,
    .nonlinearity_count = 2,
};

// Links on to the N1 and ITT readouts, so the digits of these four dials are drawn after their
// needles.
ELEMENT_NEEDLE right_itt_needle = {
    .header = frame::header(ELEMENT_TYPE_NEEDLE, kArrowNeedle, {65, 71}, {1, 5}, &gauge_header,
                            &left_n1_readout.header, "right_itt_needle"),
    .source = frame::var(0),
    .callback = right_itt_needle_cb,
    .nonlinearity = right_itt_scale,
    .nonlinearity_count = 2,
};

// constinit makes the build fail if the record cannot be initialised at compile time, so its links
// and callback are in place before any run-time initialisation. The box width follows from the
// position: x plus width is 170 for every text element in this gauge, here 20 + 150. Left-hand
// boxes therefore reach across the right-hand column.
constinit ELEMENT_STRING left_n1_readout =
    frame::string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {20, 14}, {0, 0},
                                        &gauge_header, &right_n1_readout.header, "left_n1_readout"),
                          kLeftN1, left_n1_readout_cb, {150, 14}, kGreen, 0x80FFFF, kArial);

constinit ELEMENT_STRING right_n1_readout = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {62, 14}, {0, 0}, &gauge_header,
                  &left_itt_readout.header, "right_n1_readout"),
    kRightN1, right_n1_readout_cb, {108, 14}, kGreen, 0x4080FF, kArial);

// Token 0 again, since the text comes from the kLeftItt entry. The readout rounds to single
// precision before holding the value at 0, whereas the needle works in double precision
// throughout.
constinit ELEMENT_STRING left_itt_readout = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {21, 55}, {0, 0}, &gauge_header,
                  &right_itt_readout.header, "left_itt_readout"),
    0, left_itt_readout_cb, {149, 14}, kGreen, 0x80FFFF, kArial);

constinit ELEMENT_STRING right_itt_readout =
    frame::string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {64, 55}, {0, 0},
                                        &gauge_header, &left_n2_needle.header, "right_itt_readout"),
                          0, right_itt_readout_cb, {106, 14}, kGreen, 0x4080FF, kArial);

// Reads N2 through its own source, as the N1 needles do. Its scale ends at 110 instead of 114.
ELEMENT_NEEDLE left_n2_needle = {
    .header = frame::header(ELEMENT_TYPE_NEEDLE, kArrowNeedle, {21, 113}, {1, 5}, &gauge_header,
                            &right_n2_needle.header, "left_n2_needle"),
    .source = frame::var(kLeftN2),
    .callback = left_n2_needle_cb,
    .nonlinearity = left_n2_scale,
    .nonlinearity_count = 3,
};

ELEMENT_NEEDLE right_n2_needle = {
    .header = frame::header(ELEMENT_TYPE_NEEDLE, kArrowNeedle, {65, 113}, {1, 5}, &gauge_header,
                            &left_n2_readout.header, "right_n2_needle"),
    .source = frame::var(kRightN2),
    .callback = right_n2_needle_cb,
    .nonlinearity = right_n2_scale,
    .nonlinearity_count = 3,
};

// Formatted without padding, unlike N1: a value of 5.5 gives three characters here, but the N1
// format puts a space in front to make four.
constinit ELEMENT_STRING left_n2_readout =
    frame::string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {19, 100}, {0, 0},
                                        &gauge_header, &right_n2_readout.header, "left_n2_readout"),
                          kLeftN2, left_n2_readout_cb, {151, 14}, kGreen, 0x80FFFF, kArial);

constinit ELEMENT_STRING right_n2_readout = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {61, 100}, {0, 0}, &gauge_header,
                  &left_fuel_flow_readout.header, "right_n2_readout"),
    kRightN2, right_n2_readout_cb, {109, 14}, kGreen, 0x4080FF, kArial);

// The flow comes from the record's own source and is printed as a whole number in at least four
// columns, so 850 gets one leading space.
constinit ELEMENT_STRING left_fuel_flow_readout = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {5, 139}, {0, 0}, &gauge_header,
                  &left_oil_temp_readout.header, "left_fuel_flow_readout"),
    kLeftFuelFlow, left_fuel_flow_readout_cb, {165, 14}, kGreen, 0x80FFFF, kArial);

// Takes its value from the kLeftOilTemp entry. At 474 Rankine the conversion gives -10, which this
// readout shows as 0 and the right one shows as -10.
constinit ELEMENT_STRING left_oil_temp_readout = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {10, 149}, {0, 0}, &gauge_header,
                  &left_oil_press_low_readout.header, "left_oil_temp_readout"),
    0, left_oil_temp_readout_cb, {160, 14}, kGreen, 0x80FFFF, kArial);

// Shares its place with the green readout that follows; each callback sets its own hidden flag
// from the same pressure. An entry of 2448 is 2448 / 144 = 17 psi and shows this one alone, 3600
// is 25 psi and shows the green one alone. The two boxes have to move together.
constinit ELEMENT_STRING left_oil_press_low_readout = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {10, 160}, {0, 0}, &gauge_header,
                  &left_oil_press_readout.header, "left_oil_press_low_readout"),
    0, left_oil_press_low_readout_cb, {160, 14}, kRed, 0x80FFFF, kArial);

// At 2808, or 19.5 psi, neither readout is hidden. This one comes later in the chain, so it is
// drawn over the red one. Its format pads to two columns against three for the red, so the digits
// can start at different places.
constinit ELEMENT_STRING left_oil_press_readout = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {10, 160}, {0, 0}, &gauge_header,
                  &left_fan_readout.header, "left_oil_press_readout"),
    0, left_oil_press_readout_cb, {160, 14}, kGreen, 0x0080FF, kArial);

// FAN readouts come before their needles in the chain, the reverse of the engine dials, so the red
// bar is drawn over the digits where they meet.
constinit ELEMENT_STRING left_fan_readout =
    frame::string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {28, 180}, {0, 0},
                                        &gauge_header, &left_fan_needle.header, "left_fan_readout"),
                          0, left_fan_readout_cb, {142, 14}, kGreen, 0x80FFFF, kArial);

// The 19 x 3 bar is anchored at column 2 here but at column 1 on the right dial, so the left bar
// reaches one pixel less beyond its pivot. The value comes from the kLeftFan entry, hence token 0.
ELEMENT_NEEDLE left_fan_needle = {
    .header = frame::header(ELEMENT_TYPE_NEEDLE, kBarNeedle, {32, 193}, {2, 3}, &gauge_header,
                            &right_fuel_flow_readout.header, "left_fan_needle"),
    .source = frame::var(0),
    .callback = left_fan_needle_cb,
    .nonlinearity = left_fan_scale,
    .nonlinearity_count = 3,
};

constinit ELEMENT_STRING right_fuel_flow_readout = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {64, 139}, {0, 0}, &gauge_header,
                  &right_oil_temp_readout.header, "right_fuel_flow_readout"),
    kRightFuelFlow, right_fuel_flow_readout_cb, {106, 14}, kGreen, 0x80FFFF, kArial);

// Not held at 0 and not padded, so the text can carry a minus sign and changes length with the
// value.
constinit ELEMENT_STRING right_oil_temp_readout = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {70, 149}, {0, 0}, &gauge_header,
                  &right_oil_press_low_readout.header, "right_oil_temp_readout"),
    0, right_oil_temp_readout_cb, {100, 14}, kGreen, 0x80FFFF, kArial);

// Works as the left pair does with the kRightOilPress entry, but neither format pads, so the red
// and green digits start at the same place when both show.
constinit ELEMENT_STRING right_oil_press_low_readout = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {71, 160}, {0, 0}, &gauge_header,
                  &right_oil_press_readout.header, "right_oil_press_low_readout"),
    0, right_oil_press_low_readout_cb, {99, 14}, kRed, 0x80FFFF, kArial);

constinit ELEMENT_STRING right_oil_press_readout = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {71, 160}, {0, 0}, &gauge_header,
                  &right_fan_readout.header, "right_oil_press_readout"),
    0, right_oil_press_readout_cb, {99, 14}, kGreen, 0x0080FF, kArial);

constinit ELEMENT_STRING right_fan_readout = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {73, 180}, {0, 0}, &gauge_header,
                  &right_fan_needle.header, "right_fan_readout"),
    0, right_fan_readout_cb, {97, 14}, kGreen, 0x80FFFF, kArial);

// Last record of the engine half; the link to gear_icon starts the status column.
ELEMENT_NEEDLE right_fan_needle = {
    .header = frame::header(ELEMENT_TYPE_NEEDLE, kBarNeedle, {77, 193}, {1, 3}, &gauge_header,
                            &gear_icon.header, "right_fan_needle"),
    .source = frame::var(0),
    .callback = right_fan_needle_cb,
    .nonlinearity = right_fan_scale,
    .nonlinearity_count = 3,
};

// The gear position is held in the kGear table entry, so this source stays at token 0. The 67 x 14
// frames at (92, 133) end just above y 147, directly below the GEAR caption in the artwork.
ELEMENT_ICON gear_icon = {
    .header = frame::header(ELEMENT_TYPE_ICON, kGearFrames, {92, 133}, {0, 0}, &gauge_header,
                            &slats_flaps_icon.header, "gear_icon"),
    .source = frame::var(0),
    .callback = gear_icon_cb,
    .switch_type = ICON_SWITCH_TYPE_STEP_TO,
    .frame_count = 3,
    .scale = 0.0,
    .offset = 0.0,
};

// Five frames, one for each mark the bar can reach, with frame 0 showing no bar. The last bar is
// 67 pixels long and fills the width of the frame, from x 94 to 160.
ELEMENT_ICON slats_flaps_icon = {
    .header = frame::header(ELEMENT_TYPE_ICON, kSlatsFlapsFrames, {94, 160}, {0, 0}, &gauge_header,
                            &left_fuel_qty_readout.header, "slats_flaps_icon"),
    .source = frame::var(0),
    .callback = slats_flaps_icon_cb,
    .switch_type = ICON_SWITCH_TYPE_STEP_TO,
    .frame_count = 5,
    .scale = 0.0,
    .offset = 0.0,
};

constinit ELEMENT_STRING left_fuel_qty_readout = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {94, 185}, {0, 0}, &gauge_header,
                  &right_fuel_qty_readout.header, "left_fuel_qty_readout"),
    0, left_fuel_qty_readout_cb, {76, 14}, kGreen, 0x00FFFF, kArial);

// The left quantity's box runs from x 94 to 170 and so covers this place too; this record is drawn
// after it.
constinit ELEMENT_STRING right_fuel_qty_readout = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {135, 185}, {0, 0}, &gauge_header,
                  &total_fuel_readout.header, "right_fuel_qty_readout"),
    0, right_fuel_qty_readout_cb, {35, 14}, kGreen, 0x4080FF, kArial);

// Its left edge at x 136 is tied to the artwork: the TOTAL FUEL caption starts at x 88 and has to
// end before this box.
constinit ELEMENT_STRING total_fuel_readout = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {136, 195}, {0, 0}, &gauge_header,
                  &l_eng_oil_press_red.header, "total_fuel_readout"),
    0, total_fuel_readout_cb, {34, 14}, kGreen, 0x4080FF, kArial);

// Message list: 80 x 12 boxes at x = 90, one row every 8 pixels.
constinit ELEMENT_STRING l_eng_oil_press_red = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {90, 19}, {0, 0}, &gauge_header,
                  &l_eng_oil_press_yellow.header, "l_eng_oil_press_red"),
    0, l_eng_oil_press_red_cb, {80, 12}, kRed, 0x80FFFF, kArialNarrow);

// Lies on the same row as the red message and is drawn after it, so it ends up on top if both
// show. The message callbacks share the 20 and 19 psi limits with the readouts through
// oil_press_low and oil_press_normal.
constinit ELEMENT_STRING l_eng_oil_press_yellow = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {90, 19}, {0, 0}, &gauge_header,
                  &r_eng_oil_press_red.header, "l_eng_oil_press_yellow"),
    0, l_eng_oil_press_yellow_cb, {80, 12}, kYellow, 0x0080FF, kArialNarrow);

// Boxes are 12 high on an 8-pixel step, so each row overlaps the next by 4 pixels; this one covers
// y 27 to 38 and the next starts at 35.
constinit ELEMENT_STRING r_eng_oil_press_red = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {90, 27}, {0, 0}, &gauge_header,
                  &r_eng_oil_press_yellow.header, "r_eng_oil_press_red"),
    0, r_eng_oil_press_red_cb, {80, 12}, kRed, 0x80FFFF, kArialNarrow);

constinit ELEMENT_STRING r_eng_oil_press_yellow = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {90, 27}, {0, 0}, &gauge_header,
                  &ob_brake_press_message.header, "r_eng_oil_press_yellow"),
    0, r_eng_oil_press_yellow_cb, {80, 12}, kYellow, 0x4080FF, kArialNarrow);

// This row has a single element, in yellow, so there is no red partner to keep in step.
constinit ELEMENT_STRING ob_brake_press_message = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {90, 35}, {0, 0}, &gauge_header,
                  &service_door_message.header, "ob_brake_press_message"),
    0, ob_brake_press_message_cb, {80, 12}, kYellow, 0x80FFFF, kArialNarrow);

constinit ELEMENT_STRING service_door_message = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {90, 43}, {0, 0}, &gauge_header,
                  &r_fuel_lo_press_yellow.header, "service_door_message"),
    0, service_door_message_cb, {80, 12}, kYellow, 0x80FFFF, kArialNarrow);

// On this row yellow comes first and red second, the opposite of the left fuel row below. If both
// were visible, red would be on top here and yellow there.
constinit ELEMENT_STRING r_fuel_lo_press_yellow = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {90, 51}, {0, 0}, &gauge_header,
                  &r_fuel_lo_press_red.header, "r_fuel_lo_press_yellow"),
    0, r_fuel_lo_press_yellow_cb, {80, 12}, kYellow, 0x80FFFF, kArialNarrow);

constinit ELEMENT_STRING r_fuel_lo_press_red = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {90, 51}, {0, 0}, &gauge_header,
                  &l_fuel_lo_press_red.header, "r_fuel_lo_press_red"),
    0, r_fuel_lo_press_red_cb, {80, 12}, kRed, 0x4080FF, kArialNarrow);

constinit ELEMENT_STRING l_fuel_lo_press_red = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {90, 59}, {0, 0}, &gauge_header,
                  &l_fuel_lo_press_yellow.header, "l_fuel_lo_press_red"),
    0, l_fuel_lo_press_red_cb, {80, 12}, kRed, 0x80FFFF, kArialNarrow);

// Drawn after the red message at the same place; the pair has to be moved together to keep one
// row.
constinit ELEMENT_STRING l_fuel_lo_press_yellow = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {90, 59}, {0, 0}, &gauge_header,
                  &r_fuel_pump_message.header, "l_fuel_lo_press_yellow"),
    0, l_fuel_lo_press_yellow_cb, {80, 12}, kYellow, 0x4080FF, kArialNarrow);

constinit ELEMENT_STRING r_fuel_pump_message = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {90, 67}, {0, 0}, &gauge_header,
                  &l_fuel_pump_message.header, "r_fuel_pump_message"),
    0, r_fuel_pump_message_cb, {80, 12}, kYellow, 0x0080FF, kArialNarrow);

// Bottom row of the list: its box ends at y 87, well above the gear caption.
constinit ELEMENT_STRING l_fuel_pump_message = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {90, 75}, {0, 0}, &gauge_header,
                  &slats_flaps_readout.header, "l_fuel_pump_message"),
    0, l_fuel_pump_message_cb, {80, 12}, kYellow, 0x4080FF, kArialNarrow);

// Starts at y 147, where the gear frames end, at the right of the SLATS/FLAPS caption. It is not a
// message row, so it uses kArial and a box only 14 wide.
constinit ELEMENT_STRING slats_flaps_readout = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {156, 147}, {0, 0}, &gauge_header,
                  &passenger_door_red.header, "slats_flaps_readout"),
    0, slats_flaps_readout_cb, {14, 12}, kGreen, 0x80FFFF, kArial);

// Topmost row of the list at y 11, although it comes late in the chain: the chain sets the drawing
// order, and the position sets the row.
constinit ELEMENT_STRING passenger_door_red = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {90, 11}, {0, 0}, &gauge_header,
                  &passenger_door_yellow.header, "passenger_door_red"),
    0, passenger_door_red_cb, {80, 12}, kRed, 0x4080FF, kArialNarrow);

// Last record before the overlay. A new element has to be linked in before the overlay, or it
// would still be drawn over the darkened screen.
constinit ELEMENT_STRING passenger_door_yellow = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {90, 11}, {0, 0}, &gauge_header,
                  &upper_display_overlay.header, "passenger_door_yellow"),
    0, passenger_door_yellow_cb, {80, 12}, kYellow, 0x80FFFF, kArialNarrow);

// Screen-off overlay: last in the chain so it covers everything while
// "display" is 0.
ELEMENT_ICON upper_display_overlay = {
    .header = frame::header(ELEMENT_TYPE_ICON, kOverlay, {0, 0}, {0, 0}, &gauge_header, nullptr,
                            "upper_display_overlay"),
    .source = frame::var(0),
    .callback = upper_display_overlay_cb,
    .switch_type = ICON_SWITCH_TYPE_STEP_TO,
    .frame_count = 2,
    .scale = 0.0,
    .offset = 0.0,
};

// Holds just the head of the chain and a closing null. The other elements are reached through the
// next links in their headers, so one left out of those links is never reached, even though it is
// defined.
ELEMENT_HEADER* element_list[] = {&upper_background.header, nullptr};

// No clickable areas: an empty parent, closed at once.
MOUSERECT mouse_rects[] = {frame::parent_rect(), frame::end_parent_rect(), frame::end_of_list()};

// Joins the element list, mouse areas and callback into the record that each element already
// points back to.
GAUGEHDR gauge_header = frame::gauge_header("TARVELO", element_list, mouse_rects, gauge_callback);

}  // namespace

// Stands outside the unnamed namespace, which gives it external linkage so that the host can find
// it by name. The rest of the gauge is reached from here through gauge_header.
GAUGESLINKAGE Linkage = frame::linkage(&gauge_header);
