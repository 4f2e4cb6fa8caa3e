// PFD attitude half: the bank pointer, the flight-director bars and the
// screen-off cover.
#include "pfd.h"

namespace pfd {
namespace {

// The flight director shows only while its flag is exactly 1; both axes of
// both bars make the same test.
void show_with_flight_director(ELEMENT_MOVING_IMAGE* e) {
  frame::set_bright(e->header);
  frame::set_hidden(e->header, !flag_is(kFdFlag));
}

}  // namespace

// 60 is straight up: the pointer runs 60 units either way round the scale.
FLOAT64 FSAPI bank_pointer_cb(ELEMENT_NEEDLE* e) {
  frame::set_bright(e->header);
  return entry(kBank) + 60.0;
}

FLOAT64 FSAPI fd_pitch_bar_y_cb(ELEMENT_MOVING_IMAGE* e) {
  show_with_flight_director(e);
  return entry(kFdPitchCommand) - entry(kPitch);
}

FLOAT64 FSAPI fd_roll_bar_x_cb(ELEMENT_MOVING_IMAGE* e) {
  show_with_flight_director(e);
  return entry(kFdBankCommand) - entry(kBank);
}

FLOAT64 FSAPI fd_visibility_x_cb(ELEMENT_MOVING_IMAGE* e) {
  show_with_flight_director(e);
  return e->source_x.value;
}

FLOAT64 FSAPI fd_visibility_y_cb(ELEMENT_MOVING_IMAGE* e) {
  show_with_flight_director(e);
  return e->source_y.value;
}

FLOAT64 FSAPI display_off_cover_cb(ELEMENT_ICON* e) {
  return frame::screen_off_overlay(e, display);
}

}  // namespace pfd
