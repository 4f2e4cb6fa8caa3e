// Standby attitude indicator: a pitch-and-bank ball behind a fixed symbol, a
// bank pointer and an inclinometer.
#include "frame/frame.h"

namespace {

constexpr std::uint32_t kPitch = 78;         // 0x4E
constexpr std::uint32_t kBank = 80;          // 0x50
constexpr std::uint32_t kInclinometer = 69;  // 0x45

MODULE_VAR variables[] = {frame::var(kBank)};

// Each element header points at the next element, which is defined further down, so these records
// have to be declared before the chain starts.
extern GAUGEHDR gauge_header;
extern ELEMENT_SPRITE attitude_ball;
extern ELEMENT_NEEDLE bank_pointer;
extern ELEMENT_ICON inclinometer_tube;
extern ELEMENT_SLIDER inclinometer_ball;

// Bank -60..+60 swings the pointer across the 0..120 scale.
FLOAT64 FSAPI bank_pointer_cb(ELEMENT_NEEDLE* e) {
  frame::set_bright(e->header);
  // The bank comes from the module table, not from the needle's own source, which is only var(0).
  // Level gives 60, -60 gives 0, and 75 gives 135, held at 120 below so the result stays within
  // bank_scale.
  FLOAT64 v = variables[0].value + 60.0;
  if (v > 120.0) {
    return 120.0;
  }
  if (v < 0.0) {
    return 0.0;
  }
  return v;
}

// The 1 is the length of variables and has to grow with it.
const frame::GaugeBehaviour behaviour = {variables, 1, nullptr, nullptr, nullptr};

void FSAPI gauge_callback(GAUGEHDR*, std::int32_t service_id, std::uint32_t) {
  frame::dispatch(behaviour, service_id);
}

// Points around the pivot at (85, 85), keyed by the callback's result: 0, 60 and 120 stand for
// banks of -60, level and +60.
NONLINEARITY bank_scale[] = {
    {{52, 67}, 0, 0},
    {{87, 47}, 60, 0},
    {{122, 67}, 120, 0},
};

// Element chain, in draw order.
ELEMENT_STATIC_IMAGE attitude_background = {
    frame::header(ELEMENT_TYPE_STATIC_IMAGE, 0x100, {0, 0}, {0, 0}, &gauge_header,
                  &attitude_ball.header, "attitude_background")};

ELEMENT_SPRITE attitude_ball = {
    .header = frame::header(ELEMENT_TYPE_SPRITE, 0x1600, {0, 0}, {85, 85}, &gauge_header,
                            &bank_pointer.header, "attitude_ball"),
    .source_x = frame::var(0),
    .scale_x = 0.0,
    .callback_x = frame::source_x_cb,
    .source_y = frame::var(kPitch),
    .scale_y = 1.26,
    .callback_y = frame::source_y_cb,
    .source_rotation = frame::var(kBank),
    .rotation_scale = -1.0,
    .callback_rotation = frame::source_rotation_cb,
    .texture_scale_x = 1.0f,
    .texture_scale_y = 1.0f,
};

ELEMENT_NEEDLE bank_pointer = {
    .header = frame::header(ELEMENT_TYPE_NEEDLE, 0x1400, {85, 85}, {4, 5}, &gauge_header,
                            &inclinometer_tube.header, "bank_pointer"),
    .source = frame::var(0),
    .callback = bank_pointer_cb,
    .nonlinearity = bank_scale,
    .nonlinearity_count = 3,
};

ELEMENT_ICON inclinometer_tube = {
    .header = frame::header(ELEMENT_TYPE_ICON, 0x1200, {49, 130}, {0, 0}, &gauge_header,
                            &inclinometer_ball.header, "inclinometer_tube"),
    .source = frame::var(0),
    .callback = frame::source_value_cb,
    .switch_type = ICON_SWITCH_TYPE_STEP_TO,
    .frame_count = 2,
    .scale = 0.0,
    .offset = 0.0,
};

// A source value of 127 moves the ball 26.5 pixels from its rest at column 80. It comes after the
// tube in the chain, or the tube would be painted over it.
ELEMENT_SLIDER inclinometer_ball = {
    .header = frame::header(ELEMENT_TYPE_SLIDER, 0x1500, {80, 132}, {0, 0}, &gauge_header, nullptr,
                            "inclinometer_ball"),
    .source_x = frame::var(kInclinometer),
    .scale_x = 0.208661417322835,
    .callback_x = frame::source_x_cb,
    .source_y = frame::var(0),
    .scale_y = 0.0,
    .callback_y = frame::source_y_cb,
};

// Only the head of the chain is listed; the other elements hang off its next pointers.
ELEMENT_HEADER* element_list[] = {&attitude_background.header, nullptr};

MOUSERECT mouse_rects[] = {frame::parent_rect(), frame::end_parent_rect(), frame::end_of_list()};

GAUGEHDR gauge_header = frame::gauge_header("TARVELO", element_list, mouse_rects, gauge_callback);

}  // namespace

GAUGESLINKAGE Linkage = frame::linkage(&gauge_header);
