// Standby combined instrument: altimeter pointer and readout, barometric
// setting in two units, an airspeed tape in a window, and two baro-set areas.
#include <cmath>

#include "frame/frame.h"

namespace {

constexpr std::uint32_t kAirspeed = 61;  // 0x3D
constexpr std::uint32_t kAltitude = 74;  // 0x4A
constexpr std::uint32_t kBaroMb = 75;    // 0x4B
constexpr std::uint32_t kBaroInHg = 76;  // 0x4C
constexpr ID32 kBaroDec = 0x1015C;
constexpr ID32 kBaroInc = 0x1015B;

// Its length is written out as the 1 in behaviour below, so a token added here needs that count
// raised too.
MODULE_VAR variables[] = {frame::var(kAltitude)};

// Each element's header holds the address of the next one, and the elements are defined in draw
// order, so every successor has to be declared before the element that points to it.
extern GAUGEHDR gauge_header;
extern ELEMENT_ICON combi_face;
extern ELEMENT_MOVING_IMAGE airspeed_tape;
extern ELEMENT_NEEDLE altitude_pointer;
extern ELEMENT_STRING altitude_readout;
extern ELEMENT_STRING baro_mb_readout;
extern ELEMENT_STRING baro_inhg_readout;

// One turn per 1000; the remainder keeps the altitude's sign.
FLOAT64 FSAPI altitude_pointer_cb(ELEMENT_NEEDLE* e) {
  frame::set_bright(e->header);
  // Only the part within the current thousand moves the pointer: 12345 gives 345, and exactly 3000
  // gives 0. The result stays strictly between -1000 and 1000, which is why altitude_scale can end
  // at 999.
  return std::fmod(e->source.value, 1000.0);
}

// Shared by the three readouts. The value is rounded once, and both the text and the returned
// number come from that v, so they can't disagree.
FLOAT64 readout(ELEMENT_STRING* e, const char* format) {
  frame::set_bright(e->header);
  FLOAT64 v = frame::round_single(e->source[0].value);
  frame::write_text(e, format, v);
  return v;
}
// The zero flag pads to the width, sign included: 850 shows as 00850 and -50 as -0050. In the two
// below, 998 shows as 0998 and 29.92 keeps its two decimals.
FLOAT64 FSAPI altitude_readout_cb(ELEMENT_STRING* e) { return readout(e, "%05.0f"); }
FLOAT64 FSAPI baro_mb_readout_cb(ELEMENT_STRING* e) { return readout(e, "%04.0f"); }
FLOAT64 FSAPI baro_inhg_readout_cb(ELEMENT_STRING* e) { return readout(e, "%.2f"); }

// The click handlers only send a key event and store nothing here; the readouts follow the baro
// variables, not the click.
std::int32_t FSAPI baro_down_click(PIXPOINT*, FLAGS32) {
  frame::trigger_key_event(kBaroDec);
  return 0;
}
std::int32_t FSAPI baro_up_click(PIXPOINT*, FLAGS32) {
  frame::trigger_key_event(kBaroInc);
  return 0;
}

const frame::GaugeBehaviour behaviour = {variables, 1, nullptr, nullptr, nullptr};

void FSAPI gauge_callback(GAUGEHDR*, std::int32_t service_id, std::uint32_t) {
  frame::dispatch(behaviour, service_id);
}

// Each row pairs a point on the dial with a pointer value, around the pivot at (97, 60). Value 0
// is straight up, at (97, 8), and 400 is at lower right. The last point lies just left of the top,
// so the run from 800 goes on clockwise up to the wrap at 1000. The row count is repeated in
// altitude_pointer.
NONLINEARITY altitude_scale[] = {
    {{97, 8}, 0, 0},    {{129, 106}, 400, 0}, {{66, 106}, 600, 0},
    {{46, 42}, 800, 0}, {{96, 5}, 999, 0},
};

// Element chain, in draw order.
ELEMENT_STATIC_IMAGE combi_background = {frame::header(ELEMENT_TYPE_STATIC_IMAGE, 0x100, {0, 0},
                                                       {0, 0}, &gauge_header, &combi_face.header,
                                                       "combi_background")};

ELEMENT_ICON combi_face = {
    .header = frame::header(ELEMENT_TYPE_ICON, 0x1600, {0, 0}, {0, 0}, &gauge_header,
                            &airspeed_tape.header, "combi_face"),
    .source = frame::var(0),
    .callback = frame::source_value_cb,
    .switch_type = ICON_SWITCH_TYPE_STEP_TO,
    .frame_count = 2,
    .scale = 0.0,
    .offset = 0.0,
};

// The 0 to 470 range has to match kTapeTravel in the artwork: the 610-pixel tape then slides 493
// pixels behind its 117-pixel window, so 235 moves it 246.5. Equal y limits keep it from moving
// vertically.
ELEMENT_MOVING_IMAGE airspeed_tape = {
    .header = frame::header(ELEMENT_TYPE_MOVING_IMAGE, 0x1700, {36, 126}, {0, 0}, &gauge_header,
                            &altitude_pointer.header, "airspeed_tape"),
    .source_x = frame::var(kAirspeed),
    .min_x = 0.0,
    .max_x = 470.0,
    .callback_x = frame::source_x_cb,
    .source_y = frame::var(0),
    .min_y = 0.0,
    .max_y = 0.0,
    .callback_y = frame::source_y_cb,
};

// Pixel (5, 6) of the pointer bitmap is its hub and is laid on (97, 60), the centre the artwork
// uses for the scale. Moving one without the other makes the pointer swing off centre.
ELEMENT_NEEDLE altitude_pointer = {
    .header = frame::header(ELEMENT_TYPE_NEEDLE, 0x1400, {97, 60}, {5, 6}, &gauge_header,
                            &altitude_readout.header, "altitude_pointer"),
    .source = frame::var(kAltitude),
    .callback = altitude_pointer_cb,
    .nonlinearity = altitude_scale,
    .nonlinearity_count = 5,
};

constinit ELEMENT_STRING altitude_readout =
    frame::string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {72, 32}, {0, 0},
                                        &gauge_header, &baro_mb_readout.header, "altitude_readout"),
                          kAltitude, altitude_readout_cb, {120, 26}, 0xFFFFFF, 0x00FFFF, "Arial");

constinit ELEMENT_STRING baro_mb_readout = frame::string_element(
    frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {6, 101}, {0, 0}, &gauge_header,
                  &baro_inhg_readout.header, "baro_mb_readout"),
    kBaroMb, baro_mb_readout_cb, {186, 22}, 0xFFFFFF, 0x00FFFF, "Arial");

// Last in the chain, hence the null next pointer. The mb box starts at x 6 and is 186 wide, so it
// reaches under this one, which has to be drawn after it.
constinit ELEMENT_STRING baro_inhg_readout =
    frame::string_element(frame::header(ELEMENT_TYPE_STRING, NO_BITMAP, {143, 101}, {0, 0},
                                        &gauge_header, nullptr, "baro_inhg_readout"),
                          kBaroInHg, baro_inhg_readout_cb, {49, 22}, 0xFFFFFF, 0x80FFFF, "Arial");

// Only the head of the chain is listed; the other elements are reached through the next pointers
// in their headers.
ELEMENT_HEADER* element_list[] = {&combi_background.header, nullptr};

MOUSERECT mouse_rects[] = {
    frame::parent_rect(),
    frame::child_rect({0, 165, 14, 23}, CURSOR_DOWNARROW, MOUSE_LEFTSINGLE, baro_down_click),
    frame::child_rect({16, 164, 17, 23}, CURSOR_UPARROW, MOUSE_LEFTSINGLE, baro_up_click),
    frame::end_parent_rect(),
    frame::end_of_list(),
};

GAUGEHDR gauge_header = frame::gauge_header("tarvelo", element_list, mouse_rects, gauge_callback);

}  // namespace

GAUGESLINKAGE Linkage = frame::linkage(&gauge_header);
