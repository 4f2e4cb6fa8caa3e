// Lower EICAS: declarations shared by the element records (gauge.cpp) and the
// element callbacks (callbacks.cpp).
#pragma once

#include "frame/frame.h"

namespace eicas_lower {

// Entries of the module-variable table, in refresh order.
enum Entry : int {
  kPlaceholder = 0,  // token 0, refreshed like the others
  kLeftN1 = 1,       // 624
  kParkBrake = 2,    // 323, refreshed only
  kTableSize = 3,
};

extern MODULE_VAR variables[kTableSize];
// Bound by name to the host's "display" at pre-initialise.
extern MODULE_VAR display;

// The current value of a table entry.
inline FLOAT64 entry(Entry e) { return variables[e].value; }

// Dials, trims and readouts -------------------------------------------------------

FLOAT64 FSAPI left_egt_needle_cb(ELEMENT_NEEDLE* e);
FLOAT64 FSAPI right_egt_needle_cb(ELEMENT_NEEDLE* e);
FLOAT64 FSAPI left_egt_readout_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI right_egt_readout_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI aileron_trim_needle_cb(ELEMENT_NEEDLE* e);
FLOAT64 FSAPI rudder_trim_needle_cb(ELEMENT_NEEDLE* e);
FLOAT64 FSAPI oxy_readout_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI cabin_temp_readout_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI rate_readout_cb(ELEMENT_STRING* e);

// Status list -----------------------------------------------------------------------

FLOAT64 FSAPI l_eng_shutdown_red_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI park_brake_on_red_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI park_brake_white_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI l_eng_shutdown_white_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI r_eng_shutdown_red_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI r_eng_shutdown_white_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI spoil_arm_red_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI spoil_white_cb(ELEMENT_STRING* e);

FLOAT64 FSAPI lower_display_overlay_cb(ELEMENT_ICON* e);

// An engine counts as shut down (red line) below 5 and as running (white
// line) above 4; both lines show in between.
inline bool engine_shut_down(FLOAT64 n1) { return n1 < 5.0; }
inline bool engine_running(FLOAT64 n1) { return n1 > 4.0; }

}  // namespace eicas_lower
