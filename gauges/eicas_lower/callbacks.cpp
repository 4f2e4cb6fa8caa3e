// Lower EICAS callbacks: EGT dials and readouts, trim indications, the cabin
// column, the four-line status list and the screen-off overlay.
#include "eicas_lower.h"

namespace eicas_lower {
namespace {

FLOAT64 source_needle(ELEMENT_NEEDLE* e) {
  frame::set_bright(e->header);
  return e->source.value;
}

// A readout of its own source, passed through single precision.
FLOAT64 readout(ELEMENT_STRING* e, const char* format) {
  frame::set_bright(e->header);
  const FLOAT64 v = frame::round_single(e->source[0].value);
  frame::write_text(e, format, v);
  return v;
}

// A fixed text that always shows. Returns the element's own value (no source
// variable, so 0).
FLOAT64 label(ELEMENT_STRING* e, const char* text) {
  frame::set_bright(e->header);
  frame::write_label(e, text);
  return e->source[0].value;
}

// A status line driven by its own source: f is the source in single
// precision; the line shows while `visible(f)` holds. Returns f.
FLOAT64 status_line(ELEMENT_STRING* e, const char* text, bool (*visible)(FLOAT64)) {
  const FLOAT64 f = frame::round_single(e->source[0].value);
  frame::set_bright(e->header);
  frame::set_hidden(e->header, !visible(f));
  frame::write_label(e, text);
  return f;
}

bool above_zero(FLOAT64 f) { return f > 0.0; }
bool exactly_zero(FLOAT64 f) { return f == 0.0; }

}  // namespace

FLOAT64 FSAPI left_egt_needle_cb(ELEMENT_NEEDLE* e) { return source_needle(e); }
FLOAT64 FSAPI right_egt_needle_cb(ELEMENT_NEEDLE* e) { return source_needle(e); }
FLOAT64 FSAPI aileron_trim_needle_cb(ELEMENT_NEEDLE* e) { return source_needle(e); }
FLOAT64 FSAPI rudder_trim_needle_cb(ELEMENT_NEEDLE* e) { return source_needle(e); }

// EGT as the host delivers it, unconverted.
FLOAT64 FSAPI left_egt_readout_cb(ELEMENT_STRING* e) { return readout(e, "%.0f"); }
FLOAT64 FSAPI right_egt_readout_cb(ELEMENT_STRING* e) { return readout(e, "%.0f"); }

// The stabiliser pointer moves only up and down.
// OXY and RATE have no source: they always read the same.
FLOAT64 FSAPI oxy_readout_cb(ELEMENT_STRING* e) { return label(e, "1590"); }
FLOAT64 FSAPI cabin_temp_readout_cb(ELEMENT_STRING* e) { return readout(e, "%.0f C"); }
FLOAT64 FSAPI rate_readout_cb(ELEMENT_STRING* e) { return label(e, "0"); }

// The red left-engine line reads N1 from the table, in full precision; every
// other line reads its own source in single precision.
FLOAT64 FSAPI l_eng_shutdown_red_cb(ELEMENT_STRING* e) {
  frame::set_bright(e->header);
  frame::set_hidden(e->header, !engine_shut_down(entry(kLeftN1)));
  frame::write_label(e, "L ENG SHUTDOWN");
  return e->source[0].value;
}

FLOAT64 FSAPI park_brake_on_red_cb(ELEMENT_STRING* e) {
  return status_line(e, "PARK BRAKE ON", above_zero);
}
FLOAT64 FSAPI park_brake_white_cb(ELEMENT_STRING* e) {
  return status_line(e, "PARK BRAKE", exactly_zero);
}
FLOAT64 FSAPI l_eng_shutdown_white_cb(ELEMENT_STRING* e) {
  return status_line(e, "L ENG SHUTDOWN", engine_running);
}
FLOAT64 FSAPI r_eng_shutdown_red_cb(ELEMENT_STRING* e) {
  return status_line(e, "R ENG SHUTDOWN", engine_shut_down);
}
FLOAT64 FSAPI r_eng_shutdown_white_cb(ELEMENT_STRING* e) {
  return status_line(e, "R ENG SHUTDOWN", engine_running);
}
FLOAT64 FSAPI spoil_arm_red_cb(ELEMENT_STRING* e) {
  return status_line(e, "SPOIL ARM", above_zero);
}
FLOAT64 FSAPI spoil_white_cb(ELEMENT_STRING* e) { return status_line(e, "SPOIL", exactly_zero); }

FLOAT64 FSAPI lower_display_overlay_cb(ELEMENT_ICON* e) {
  return frame::screen_off_overlay(e, display);
}

}  // namespace eicas_lower
