// Stall warning light: the unlit lamp as background and the lit lens as a
// two-frame icon driven by one host value.
#include "frame/frame.h"

namespace {

constexpr std::uint32_t kStallWarning = 67;  // 0x43

extern GAUGEHDR gauge_header;
extern ELEMENT_ICON stall_lamp_lit;

// Frame 0 is the lit lens, frame 1 has no bitmap. Neither bright nor hidden is
// touched: the lamp does not glow at night.
FLOAT64 FSAPI stall_lamp_lit_cb(ELEMENT_ICON* e) { return e->source.value; }

const frame::GaugeBehaviour behaviour = {nullptr, 0, nullptr, nullptr, nullptr};

void FSAPI gauge_callback(GAUGEHDR*, std::int32_t service_id, std::uint32_t) {
  frame::dispatch(behaviour, service_id);
}

ELEMENT_STATIC_IMAGE stall_lamp_unlit = {frame::header(ELEMENT_TYPE_STATIC_IMAGE, 0x100, {0, 0},
                                                       {0, 0}, &gauge_header,
                                                       &stall_lamp_lit.header, "stall_lamp_unlit")};

ELEMENT_ICON stall_lamp_lit = {
    .header = frame::header(ELEMENT_TYPE_ICON, 0x1100, {6, 5}, {0, 0}, &gauge_header, nullptr,
                            "stall_lamp_lit"),
    .source = frame::var(kStallWarning),
    .callback = stall_lamp_lit_cb,
    .switch_type = ICON_SWITCH_TYPE_STEP_TO,
    .frame_count = 2,
    .scale = 0.0,
    .offset = 0.0,
};

ELEMENT_HEADER* element_list[] = {&stall_lamp_unlit.header, nullptr};

MOUSERECT mouse_rects[] = {frame::parent_rect(), frame::end_parent_rect(), frame::end_of_list()};

GAUGEHDR gauge_header = frame::gauge_header("TARVELO", element_list, mouse_rects, gauge_callback);

}  // namespace

GAUGESLINKAGE Linkage = frame::linkage(&gauge_header);
