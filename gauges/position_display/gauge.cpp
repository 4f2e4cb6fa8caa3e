// Position and waypoint readout: a small green text display with the
// aircraft's and the next waypoint's latitude and longitude, the height above
// ground, and a click area at the top-left corner that switches it on and off.
// The gauge callback splits the four coordinates into degrees, minutes and
// hundredths of a minute after every table refresh; the string callbacks only
// print the split.
#include "position_display.h"

namespace position_display {

// Row order must follow enum Entry, since entry(e) indexes this array directly: kWpLat = 2 reads
// variable 840. Row 4 has no enumerator but holds a place; without it kGroundElevation = 5 would
// read the altitude and kAltitude = 6 an empty row.
MODULE_VAR variables[kTableSize] = {
    frame::var(71),   // 0x47 aircraft latitude
    frame::var(72),   // 0x48 aircraft longitude
    frame::var(840),  // 0x348 next waypoint latitude
    frame::var(841),  // 0x349 next waypoint longitude
    frame::var(74),   // 0x4A refreshed only
    frame::var(2),    // 0x2 ground elevation
    frame::var(829),  // 0x33D aircraft altitude
};

namespace {

// Both numbers must match the bitmaps registered for position_display in art.cpp: 0x1600 is the
// empty full-size background, 0x1700 the rounded cover.
constexpr std::int32_t kBackground = 0x1600;
constexpr std::int32_t kCover = 0x1700;

// Text colours (COLORREF 0x00BBGGRR).
constexpr COLORREF32 kGreen = 0x00FF00;
// Passed as the second colour of a string element. Read from the low byte up, 0x80FFFF is red 255,
// green 255, blue 128.
constexpr COLORREF32 kPaleYellow = 0x80FFFF;
// In the same byte order: red 255, green 128, blue 64.
constexpr COLORREF32 kOrange = 0x4080FF;

constexpr const char* kArial = "Arial";
// Taller than the line spacing: the rows start at y 19, 31, 44, 57 and 70, so each box reaches 3
// or 4 pixels into the row below it.
constexpr std::int32_t kLineHeight = 16;

// The digit callbacks do no unit conversion of their own, so convert_coordinates has to run before
// they print or they show the previous split. reset_state puts display_on back to 0, which means
// the gauge starts with its cover showing.
const frame::GaugeBehaviour behaviour = {variables, kTableSize, nullptr, convert_coordinates,
                                         reset_state};

// Only the service id matters here; the header and the extra argument are ignored because this
// module serves a single gauge.
void FSAPI gauge_callback(GAUGEHDR*, std::int32_t service_id, std::uint32_t) {
  frame::dispatch(behaviour, service_id);
}

}  // namespace

// Every element record stores the address of the next one and of gauge_header, so these must be
// declared before the chain begins. The coordinate elements are already declared in
// position_display.h.
extern GAUGEHDR gauge_header;
extern ELEMENT_STATIC_IMAGE position_background;
extern ELEMENT_STRING height_above_ground_line;
extern ELEMENT_ICON readout_off_cover;

// Element chain, in draw order ---------------------------------------------------

// All transparent: the panel shows through behind the text.
ELEMENT_STATIC_IMAGE position_background = {
    frame::header(ELEMENT_TYPE_STATIC_IMAGE, kBackground, {0, 0}, {0, 0}, &gauge_header,
                  &pos_lat_north_label.header, "position_background")};

// Each coordinate line: two hemisphere labels at one place (at most one shows),
// then degrees, minutes and hundredths over the label's right part.
constinit ELEMENT_STRING pos_lat_north_label = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {32, 19}, {0, 0}, &gauge_header,
                  &pos_lat_south_label.header, "pos_lat_north_label"),
    0, hemisphere_label_cb, {148, kLineHeight}, kGreen, kPaleYellow, kArial);

// Shares its place with the north label. hemisphere_label_cb recognises the element by its address
// in kLines and hides it unless the latitude is below 0, so a new label also needs an entry there.
// The source token is 0 because the callback reads the module table instead. constinit makes the
// build fail if the record could not be filled in at compile time.
constinit ELEMENT_STRING pos_lat_south_label = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {32, 19}, {0, 0}, &gauge_header,
                  &pos_lat_degrees.header, "pos_lat_south_label"),
    0, hemisphere_label_cb, {148, kLineHeight}, kGreen, kOrange, kArial);

// Prints the whole degrees without padding. Example: a total of 273025 hundredths of a minute
// gives 273025 / 6000 = 45. Each field's width is chosen so that its box ends at x = 180, here 95
// + 85.
constinit ELEMENT_STRING pos_lat_degrees =
    frame::string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {95, 19}, {0, 0},
                                        &gauge_header, &pos_lat_minutes.header, "pos_lat_degrees"),
                          0, degrees_cb, {85, kLineHeight}, kGreen, kPaleYellow, kArial);

// Padded to two digits, so 5 minutes print as 05 and the hundredths beside them keep their column.
// For 273025 the remainder 3025 / 100 gives 30.
constinit ELEMENT_STRING pos_lat_minutes = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {112, 19}, {0, 0}, &gauge_header,
                  &pos_lat_hundredths.header, "pos_lat_minutes"),
    0, minutes_cb, {68, kLineHeight}, kGreen, kOrange, kArial);

// The callback's format adds the decimal point in front and the minute mark behind. The value is
// what degrees and minutes leave over: 273025 - 270000 - 3000 = 25, printed as .25'.
constinit ELEMENT_STRING pos_lat_hundredths = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {126, 19}, {0, 0}, &gauge_header,
                  &pos_lon_east_label.header, "pos_lat_hundredths"),
    0, hundredths_cb, {54, kLineHeight}, kGreen, kPaleYellow, kArial);

// Shown only while the aircraft longitude is above 0; at exactly 0 the digits stand without a
// hemisphere label.
constinit ELEMENT_STRING pos_lon_east_label = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {32, 31}, {0, 0}, &gauge_header,
                  &pos_lon_west_label.header, "pos_lon_east_label"),
    0, hemisphere_label_cb, {148, kLineHeight}, kGreen, kPaleYellow, kArial);

constinit ELEMENT_STRING pos_lon_west_label = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {32, 31}, {0, 0}, &gauge_header,
                  &pos_lon_degrees.header, "pos_lon_west_label"),
    0, hemisphere_label_cb, {148, kLineHeight}, kGreen, kOrange, kArial);

// Aircraft longitude counts 2^48 units per turn, so 2^46 is a quarter turn: 0.25 * 360 * 60 * 100
// = 540000 hundredths, or 90 degrees.
constinit ELEMENT_STRING pos_lon_degrees =
    frame::string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {95, 31}, {0, 0},
                                        &gauge_header, &pos_lon_minutes.header, "pos_lon_degrees"),
                          0, degrees_cb, {85, kLineHeight}, kGreen, kPaleYellow, kArial);

constinit ELEMENT_STRING pos_lon_minutes = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {112, 31}, {0, 0}, &gauge_header,
                  &pos_lon_hundredths.header, "pos_lon_minutes"),
    0, minutes_cb, {68, kLineHeight}, kGreen, kOrange, kArial);

constinit ELEMENT_STRING pos_lon_hundredths = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {126, 31}, {0, 0}, &gauge_header,
                  &wp_lat_north_label.header, "pos_lon_hundredths"),
    0, hundredths_cb, {54, kLineHeight}, kGreen, kPaleYellow, kArial);

// The waypoint latitude uses the same metre scale as the aircraft's: 5000875 / 40007000 is an
// eighth of a turn, or 45 degrees.
constinit ELEMENT_STRING wp_lat_north_label = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {32, 44}, {0, 0}, &gauge_header,
                  &wp_lat_south_label.header, "wp_lat_north_label"),
    0, hemisphere_label_cb, {148, kLineHeight}, kGreen, kPaleYellow, kArial);

constinit ELEMENT_STRING wp_lat_south_label = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {32, 44}, {0, 0}, &gauge_header,
                  &wp_lat_degrees.header, "wp_lat_south_label"),
    0, hemisphere_label_cb, {148, kLineHeight}, kGreen, kOrange, kArial);

constinit ELEMENT_STRING wp_lat_degrees =
    frame::string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {95, 44}, {0, 0},
                                        &gauge_header, &wp_lat_minutes.header, "wp_lat_degrees"),
                          0, degrees_cb, {85, kLineHeight}, kGreen, kPaleYellow, kArial);

constinit ELEMENT_STRING wp_lat_minutes =
    frame::string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {112, 44}, {0, 0},
                                        &gauge_header, &wp_lat_hundredths.header, "wp_lat_minutes"),
                          0, minutes_cb, {68, kLineHeight}, kGreen, kOrange, kArial);

constinit ELEMENT_STRING wp_lat_hundredths = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {126, 44}, {0, 0}, &gauge_header,
                  &wp_lon_east_label.header, "wp_lat_hundredths"),
    0, hundredths_cb, {54, kLineHeight}, kGreen, kPaleYellow, kArial);

constinit ELEMENT_STRING wp_lon_east_label = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {32, 57}, {0, 0}, &gauge_header,
                  &wp_lon_west_label.header, "wp_lon_east_label"),
    0, hemisphere_label_cb, {148, kLineHeight}, kGreen, kPaleYellow, kArial);

// The sign survives only in the table entry, as the split holds magnitudes. A waypoint longitude
// of -119304640 is -10 degrees: this label shows and the digits print 10.
constinit ELEMENT_STRING wp_lon_west_label =
    frame::string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {32, 57}, {0, 0},
                                        &gauge_header, &wp_lon_degrees.header, "wp_lon_west_label"),
                          0, hemisphere_label_cb, {148, kLineHeight}, kGreen, kOrange, kArial);

constinit ELEMENT_STRING wp_lon_degrees =
    frame::string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {95, 57}, {0, 0},
                                        &gauge_header, &wp_lon_minutes.header, "wp_lon_degrees"),
                          0, degrees_cb, {85, kLineHeight}, kGreen, kPaleYellow, kArial);

constinit ELEMENT_STRING wp_lon_minutes =
    frame::string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {112, 57}, {0, 0},
                                        &gauge_header, &wp_lon_hundredths.header, "wp_lon_minutes"),
                          0, minutes_cb, {68, kLineHeight}, kGreen, kOrange, kArial);

constinit ELEMENT_STRING wp_lon_hundredths = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {126, 57}, {0, 0}, &gauge_header,
                  &height_above_ground_line.header, "wp_lon_hundredths"),
    0, hundredths_cb, {54, kLineHeight}, kGreen, kPaleYellow, kArial);

// Altitude is in metres and ground elevation in 1/256 metre, so both are brought to feet before
// subtracting. With altitude 1000 and elevation 128000 (500 m) the line reads 3280 - 1640 = 1640
// FT.
constinit ELEMENT_STRING height_above_ground_line = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {32, 70}, {0, 0}, &gauge_header,
                  &readout_off_cover.header, "height_above_ground_line"),
    0, ground_height_cb, {148, kLineHeight}, kGreen, kPaleYellow, kArial);

// Dark cover over the text while the display is off.
ELEMENT_ICON readout_off_cover = {
    .header = frame::header(ELEMENT_TYPE_ICON, kCover, {0, 0}, {0, 0}, &gauge_header, nullptr,
                            "readout_off_cover"),
    .source = frame::var(0),
    .callback = readout_cover_cb,
    .switch_type = ICON_SWITCH_TYPE_STEP_TO,
    .frame_count = 2,
    .scale = 0.0,
    .offset = 0.0,
};

// Only the head of the chain is listed; the other elements are reached through the next pointers,
// which end at readout_off_cover. That one must stay last to be drawn over the text.
ELEMENT_HEADER* element_list[] = {&position_background.header, nullptr};

// The click box covers x 8 to 20 and y 3 to 13, clear of the cover's top-left corner at (26, 14).
// A click only flips display_on; the cover changes when its callback next runs.
MOUSERECT mouse_rects[] = {
    frame::parent_rect(),
    frame::child_rect({8, 3, 13, 11}, CURSOR_HAND, MOUSE_LEFTSINGLE, display_toggle_click),
    frame::end_parent_rect(),
    frame::end_of_list(),
};

GAUGEHDR gauge_header = frame::gauge_header("TARVELO", element_list, mouse_rects, gauge_callback);

}  // namespace position_display

// Stands outside the namespace so that the exported table has the global name Linkage.
GAUGESLINKAGE Linkage = frame::linkage(&position_display::gauge_header);
