// Upper EICAS: declarations shared by the element records (gauge.cpp) and the
// element callbacks (engine.cpp for the engine half, status.cpp for the status
// column and the message list).
#pragma once

#include "frame/frame.h"

namespace eicas_upper {

// Entries of the module-variable table, in refresh order.
enum Entry : int {
  kLeftItt = 0,            // 631, degrees Rankine
  kRightItt = 1,           // 650
  kLeftOilTemp = 2,        // 561, degrees Rankine
  kLeftOilPress = 3,       // 562, pounds per square foot
  kLeftFan = 4,            // 626
  kRightOilTemp = 5,       // 571
  kRightOilPress = 6,      // 572
  kRightFan = 7,           // 645
  kGear = 10,              // 332: 0 up, 16383 down
  kSlatsFlaps = 11,        // 328: bands of 4096
  kLeftFuelQty = 12,       // 304
  kRightFuelQty = 13,      // 303
  kRightFuelLoPress = 18,  // 377: 0 or 1
  kLeftFuelLoPress = 19,   // 376: 0 or 1
  kPassengerDoor = 23,     // 868: 0 or 1
  kTableSize = 25,
};

extern MODULE_VAR variables[kTableSize];
// Bound by name to the host's "display" at pre-initialise.
extern MODULE_VAR display;

// The current value of a table entry.
inline FLOAT64 entry(Entry e) { return variables[e].value; }

// Engine indications ------------------------------------------------------------

FLOAT64 FSAPI left_n1_needle_cb(ELEMENT_NEEDLE* e);
FLOAT64 FSAPI right_n1_needle_cb(ELEMENT_NEEDLE* e);
FLOAT64 FSAPI left_itt_needle_cb(ELEMENT_NEEDLE* e);
FLOAT64 FSAPI right_itt_needle_cb(ELEMENT_NEEDLE* e);
FLOAT64 FSAPI left_n1_readout_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI right_n1_readout_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI left_itt_readout_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI right_itt_readout_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI left_n2_needle_cb(ELEMENT_NEEDLE* e);
FLOAT64 FSAPI right_n2_needle_cb(ELEMENT_NEEDLE* e);
FLOAT64 FSAPI left_n2_readout_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI right_n2_readout_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI left_fuel_flow_readout_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI left_oil_temp_readout_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI left_oil_press_low_readout_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI left_oil_press_readout_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI left_fan_readout_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI left_fan_needle_cb(ELEMENT_NEEDLE* e);
FLOAT64 FSAPI right_fuel_flow_readout_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI right_oil_temp_readout_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI right_oil_press_low_readout_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI right_oil_press_readout_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI right_fan_readout_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI right_fan_needle_cb(ELEMENT_NEEDLE* e);
FLOAT64 FSAPI upper_display_overlay_cb(ELEMENT_ICON* e);

// Status column and messages ----------------------------------------------------

FLOAT64 FSAPI gear_icon_cb(ELEMENT_ICON* e);
FLOAT64 FSAPI slats_flaps_icon_cb(ELEMENT_ICON* e);
FLOAT64 FSAPI left_fuel_qty_readout_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI right_fuel_qty_readout_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI total_fuel_readout_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI l_eng_oil_press_red_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI l_eng_oil_press_yellow_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI r_eng_oil_press_red_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI r_eng_oil_press_yellow_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI ob_brake_press_message_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI service_door_message_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI r_fuel_lo_press_yellow_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI r_fuel_lo_press_red_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI l_fuel_lo_press_red_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI l_fuel_lo_press_yellow_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI r_fuel_pump_message_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI l_fuel_pump_message_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI slats_flaps_readout_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI passenger_door_red_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI passenger_door_yellow_cb(ELEMENT_STRING* e);

// Shared by both halves: oil pressure in psi, rounded to single precision, as
// the readouts and the messages compare it.
inline FLOAT64 oil_psi(FLOAT64 pounds_per_square_foot) {
  return frame::round_single(pounds_per_square_foot / 144.0);
}
// Red below 20 psi, green (yellow on the message list) above 19 psi; both
// between.
inline bool oil_press_low(FLOAT64 psi) { return psi < 20.0; }
inline bool oil_press_normal(FLOAT64 psi) { return psi > 19.0; }

}  // namespace eicas_upper
