// PFD heading arc and annunciations: the pointers on the turning card, the
// vertical deviation diamond, the course, distance and heading readouts, and
// the mode labels along the top.
#include "pfd.h"

namespace pfd {
namespace {

FLOAT64 pointer_on_card(ELEMENT_SPRITE* e, Entry bearing) {
  frame::set_bright(e->header);
  return relative_angle(entry(bearing), entry(kHeading));
}

// The diamond shows only while the deviation is valid; both axes test it.
FLOAT64 deviation_visibility(ELEMENT_SLIDER* e, FLOAT64 own_value) {
  frame::set_bright(e->header);
  frame::set_hidden(e->header, !flag_is(kVerticalDeviationFlag));
  return own_value;
}

// A mode label: fixed text, shown while its test holds.
FLOAT64 mode_label(ELEMENT_STRING* e, bool shown, const char* label) {
  frame::set_bright(e->header);
  frame::set_hidden(e->header, !shown);
  frame::write_label(e, label);
  return frame::round_single(e->source[0].value);
}

FLOAT64 nav_readout(ELEMENT_STRING* e, const char* format) {
  frame::set_bright(e->header);
  const FLOAT64 v = frame::round_single(e->source[0].value);
  frame::write_text(e, format, v);
  return v;
}

}  // namespace

FLOAT64 FSAPI course_relative_angle_cb(ELEMENT_SPRITE* e) {
  return pointer_on_card(e, kSelectedCourse);
}

FLOAT64 FSAPI heading_bug_relative_angle_cb(ELEMENT_SPRITE* e) {
  return pointer_on_card(e, kSelectedHeading);
}

FLOAT64 FSAPI deviation_visibility_x_cb(ELEMENT_SLIDER* e) {
  return deviation_visibility(e, e->source_x.value);
}

FLOAT64 FSAPI deviation_visibility_y_cb(ELEMENT_SLIDER* e) {
  return deviation_visibility(e, e->source_y.value);
}

FLOAT64 FSAPI gps_source_label_cb(ELEMENT_STRING* e) {
  return mode_label(e, flag_is(kNavSource, 1.0), "GPS");
}

FLOAT64 FSAPI nav_source_label_cb(ELEMENT_STRING* e) {
  return mode_label(e, flag_is(kNavSource, 0.0), "NAV");
}

FLOAT64 FSAPI heading_mode_label_cb(ELEMENT_STRING* e) {
  return mode_label(e, flag_is(kHeadingModeFlag), "HDG");
}

FLOAT64 FSAPI course_mode_label_cb(ELEMENT_STRING* e) {
  return mode_label(e, flag_is(kCourseModeFlag), "CRS");
}

FLOAT64 FSAPI autopilot_label_cb(ELEMENT_STRING* e) {
  return mode_label(e, flag_is(kAutopilotFlag), "AP");
}

FLOAT64 FSAPI autothrottle_label_cb(ELEMENT_STRING* e) {
  return mode_label(e, flag_is(kAutothrottleFlag), "A/THR");
}

// "%0.0f" has no field width: no leading zeros.
FLOAT64 FSAPI course_readout_cb(ELEMENT_STRING* e) { return nav_readout(e, "CRS %0.0f"); }

FLOAT64 FSAPI distance_readout_cb(ELEMENT_STRING* e) { return nav_readout(e, "%.1f NM"); }

FLOAT64 FSAPI heading_readout_cb(ELEMENT_STRING* e) { return nav_readout(e, "HDG %0.0f"); }

}  // namespace pfd
