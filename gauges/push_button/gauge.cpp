// A one-button gauge: one bitmap, one clickable box that sends one key event.
// Built three times; PUSH_BUTTON_VARIANT picks the variant.
#include "frame/frame.h"

namespace {

#if PUSH_BUTTON_VARIANT == 1
// Variants 1 and 2 share this gauge name and differ only in click box and key event.
constexpr const char* kGaugeName = "TARVELO";
constexpr PIXBOX kBox = {1, 1, 21, 20};
constexpr ID32 kKeyEvent = 0x10173;
#elif PUSH_BUTTON_VARIANT == 2
constexpr const char* kGaugeName = "TARVELO";
constexpr PIXBOX kBox = {0, 0, 21, 21};
constexpr ID32 kKeyEvent = 0x10175;
#elif PUSH_BUTTON_VARIANT == 3
// This variant has its own name and a visible face, 19 by 19 pixels against 23 by 22 for the
// others.
constexpr const char* kGaugeName = "electrical";
constexpr PIXBOX kBox = {2, 2, 14, 19};
constexpr ID32 kKeyEvent = 0x10176;
#else
#error "PUSH_BUTTON_VARIANT must be 1, 2 or 3"
#endif

// Declared early because the routines and the element record refer to the header before its
// definition.
extern GAUGEHDR gauge_header;

// The gauge routines hand the whole chain to the host's element-list services.
ELEMENT_HEADER* first_element() { return gauge_header.elements_list[0]; }
// Like the six routines below, it looks up the chain's head at call time and passes it to the
// matching host service, which gets the whole chain through that one pointer.
void FSAPI query_routine() { frame::services()->element_list_query(first_element()); }
void FSAPI install_routine(std::uintptr_t arg) {
  frame::services()->element_list_install(first_element(), arg);
}
void FSAPI initialize_routine() { frame::services()->element_list_initialize(first_element()); }
void FSAPI update_routine() { frame::services()->element_list_update(first_element()); }
void FSAPI generate_routine(std::uintptr_t arg) {
  frame::services()->element_list_generate(first_element(), arg);
}
void FSAPI draw_routine() { frame::services()->element_list_plot(first_element()); }
void FSAPI kill_routine() { frame::services()->element_list_kill(first_element()); }

// The position is ignored because the mouse rectangle has already limited the click to kBox.
std::int32_t FSAPI button_click(PIXPOINT*, FLAGS32) {
  frame::trigger_key_event(kKeyEvent);
  return 0;
}

// No variable table and no hooks: the gauge displays no value and keeps no state between clicks.
const frame::GaugeBehaviour behaviour = {nullptr, 0, nullptr, nullptr, nullptr};

void FSAPI gauge_callback(GAUGEHDR*, std::int32_t service_id, std::uint32_t) {
  frame::dispatch(behaviour, service_id);
}

// Bitmap 0x100 is registered under this number for all three variants, so one record fits each
// build. The null next pointer makes it the whole chain.
ELEMENT_STATIC_IMAGE button_face = {frame::header(ELEMENT_TYPE_STATIC_IMAGE, 0x100, {0, 0}, {0, 0},
                                                  &gauge_header, nullptr, "button_face")};

ELEMENT_HEADER* element_list[] = {&button_face.header, nullptr};

MOUSERECT mouse_rects[] = {
    frame::parent_rect(),
    frame::child_rect(kBox, CURSOR_HAND, MOUSE_LEFTSINGLE, button_click),
    frame::end_parent_rect(),
    frame::end_of_list(),
};

// The routines are matched by position. Several share a signature, so swapping two of them, such
// as install and generate, would still compile.
GAUGEHDR gauge_header =
    frame::gauge_header(kGaugeName, element_list, mouse_rects, gauge_callback,
                        {query_routine, install_routine, initialize_routine, update_routine,
                         generate_routine, draw_routine, kill_routine});

}  // namespace

GAUGESLINKAGE Linkage = frame::linkage(&gauge_header);
