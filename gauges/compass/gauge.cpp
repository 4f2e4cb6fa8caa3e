// Magnetic compass: a card that turns with the heading behind a fixed aircraft
// symbol.
#include "frame/frame.h"

namespace {

constexpr std::uint32_t kHeading = 83;  // 0x53

extern GAUGEHDR gauge_header;
extern ELEMENT_SPRITE compass_card;

// No variable table, so the count is 0 and the display slot is null: the heading reaches the card
// through its own source_rotation.
const frame::GaugeBehaviour behaviour = {nullptr, 0, nullptr, nullptr, nullptr};

void FSAPI gauge_callback(GAUGEHDR*, std::int32_t service_id, std::uint32_t) {
  frame::dispatch(behaviour, service_id);
}

// Element chain, in draw order.
ELEMENT_STATIC_IMAGE compass_background = {
    frame::header(ELEMENT_TYPE_STATIC_IMAGE, 0x100, {0, 0}, {0, 0}, &gauge_header,
                  &compass_card.header, "compass_background")};

// Only the rotation has a live source; token 0 and zero scales leave x and y fixed. {90, 90} is
// the middle of the 180 x 180 bitmap, so the card turns about its own centre, and it has to move
// if the artwork changes size.
ELEMENT_SPRITE compass_card = {
    .header = frame::header(ELEMENT_TYPE_SPRITE, 0x1100, {0, 0}, {90, 90}, &gauge_header, nullptr,
                            "compass_card"),
    .source_x = frame::var(0),
    .scale_x = 0.0,
    .callback_x = frame::source_x_cb,
    .source_y = frame::var(0),
    .scale_y = 0.0,
    .callback_y = frame::source_y_cb,
    .source_rotation = frame::var(kHeading),
    .rotation_scale = 1.0,
    .callback_rotation = frame::source_rotation_cb,
    .texture_scale_x = 1.0f,
    .texture_scale_y = 1.0f,
};

// Lists only the head of the chain; the card is reached through the link in the background's
// header.
ELEMENT_HEADER* element_list[] = {&compass_background.header, nullptr};

MOUSERECT mouse_rects[] = {frame::parent_rect(), frame::end_parent_rect(), frame::end_of_list()};

GAUGEHDR gauge_header = frame::gauge_header("TARVELO", element_list, mouse_rects, gauge_callback);

}  // namespace

GAUGESLINKAGE Linkage = frame::linkage(&gauge_header);
