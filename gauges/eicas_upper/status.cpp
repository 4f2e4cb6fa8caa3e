// Upper EICAS status column: gear boxes, slats/flaps bar and digit, fuel
// quantities, and the fixed nine-line message list.
#include "eicas_upper.h"

namespace eicas_upper {
namespace {

// A message line: bright, shown or hidden by its rule, fixed text. Returns the
// element's own value (it has no source variable, so 0).
FLOAT64 message(ELEMENT_STRING* e, const char* text, bool visible) {
  frame::set_bright(e->header);
  frame::set_hidden(e->header, !visible);
  frame::write_label(e, text);
  return e->source[0].value;
}

// A message line that is always shown; it never touches the hidden flag.
FLOAT64 message(ELEMENT_STRING* e, const char* text) {
  frame::set_bright(e->header);
  frame::write_label(e, text);
  return e->source[0].value;
}

FLOAT64 quantity(ELEMENT_STRING* e, FLOAT64 v) {
  frame::set_bright(e->header);
  frame::write_text(e, "%.0f", v);
  return v;
}

}  // namespace

// 0 up (yellow), in transit (red), 16383 down (green); values outside 0..16383
// pass through as they are.
FLOAT64 FSAPI gear_icon_cb(ELEMENT_ICON* e) {
  const FLOAT64 v = entry(kGear);
  FLOAT64 x = v;
  if (v > 0.0 && v < 16383.0) {
    x = 1.0;
  }
  if (x == 16383.0) {
    x = 2.0;
  }
  frame::set_bright(e->header);
  return x;
}

// The bar: every band test looks at the position itself, the last match wins.
FLOAT64 FSAPI slats_flaps_icon_cb(ELEMENT_ICON* e) {
  const FLOAT64 v = entry(kSlatsFlaps);
  FLOAT64 x = v;
  if (v > 0.0 && v < 4097.0) {
    x = 1.0;
  }
  if (v > 4096.0 && v < 8193.0) {
    x = 2.0;
  }
  if (v > 8192.0 && v < 12289.0) {
    x = 3.0;
  }
  if (v > 12288.0) {
    x = 4.0;
  }
  frame::set_bright(e->header);
  return x;
}

// The digit: after the first band the tests look at the running value, so a
// position with a fraction just above a band edge keeps the lower digit while
// the bar has already moved on.
FLOAT64 FSAPI slats_flaps_readout_cb(ELEMENT_STRING* e) {
  const FLOAT64 f = frame::round_single(entry(kSlatsFlaps));
  FLOAT64 x = f;
  if (f > 0.0 && f < 4097.0) {
    x = 1.0;
  }
  if (x > 4096.0 && x < 8193.0) {
    x = 2.0;
  }
  if (x > 8192.0 && x < 12289.0) {
    x = 3.0;
  }
  if (x > 12288.0) {
    x = 4.0;
  }
  frame::set_bright(e->header);
  frame::write_text(e, "%.0f", x);
  return x;
}

FLOAT64 FSAPI left_fuel_qty_readout_cb(ELEMENT_STRING* e) {
  return quantity(e, frame::round_single(entry(kLeftFuelQty)));
}
FLOAT64 FSAPI right_fuel_qty_readout_cb(ELEMENT_STRING* e) {
  return quantity(e, frame::round_single(entry(kRightFuelQty)));
}
// Summed in full precision, then rounded once.
FLOAT64 FSAPI total_fuel_readout_cb(ELEMENT_STRING* e) {
  return quantity(e, frame::round_single(entry(kLeftFuelQty) + entry(kRightFuelQty)));
}

FLOAT64 FSAPI l_eng_oil_press_red_cb(ELEMENT_STRING* e) {
  return message(e, "L ENG OIL PRESS", oil_press_low(oil_psi(entry(kLeftOilPress))));
}
FLOAT64 FSAPI l_eng_oil_press_yellow_cb(ELEMENT_STRING* e) {
  return message(e, "L ENG OIL PRESS", oil_press_normal(oil_psi(entry(kLeftOilPress))));
}
FLOAT64 FSAPI r_eng_oil_press_red_cb(ELEMENT_STRING* e) {
  return message(e, "R ENG OIL PRESS", oil_press_low(oil_psi(entry(kRightOilPress))));
}
FLOAT64 FSAPI r_eng_oil_press_yellow_cb(ELEMENT_STRING* e) {
  return message(e, "R ENG OIL PRESS", oil_press_normal(oil_psi(entry(kRightOilPress))));
}

FLOAT64 FSAPI ob_brake_press_message_cb(ELEMENT_STRING* e) { return message(e, "OB BRAKE PRESS"); }
FLOAT64 FSAPI service_door_message_cb(ELEMENT_STRING* e) { return message(e, "SERVICE DOOR"); }

// Two-state lines: yellow at exactly 0, red at exactly 1, blank otherwise.
FLOAT64 FSAPI r_fuel_lo_press_yellow_cb(ELEMENT_STRING* e) {
  return message(e, "R FUEL LO PRESS", entry(kRightFuelLoPress) == 0.0);
}
FLOAT64 FSAPI r_fuel_lo_press_red_cb(ELEMENT_STRING* e) {
  return message(e, "R FUEL LO PRESS", entry(kRightFuelLoPress) == 1.0);
}
FLOAT64 FSAPI l_fuel_lo_press_red_cb(ELEMENT_STRING* e) {
  return message(e, "L FUEL LO PRESS", entry(kLeftFuelLoPress) == 1.0);
}
FLOAT64 FSAPI l_fuel_lo_press_yellow_cb(ELEMENT_STRING* e) {
  return message(e, "L FUEL LO PRESS", entry(kLeftFuelLoPress) == 0.0);
}

FLOAT64 FSAPI r_fuel_pump_message_cb(ELEMENT_STRING* e) { return message(e, "R FUEL PUMP"); }
FLOAT64 FSAPI l_fuel_pump_message_cb(ELEMENT_STRING* e) { return message(e, "L FUEL PUMP"); }

FLOAT64 FSAPI passenger_door_red_cb(ELEMENT_STRING* e) {
  return message(e, "PASSENGER DOOR", entry(kPassengerDoor) == 1.0);
}
FLOAT64 FSAPI passenger_door_yellow_cb(ELEMENT_STRING* e) {
  return message(e, "PASSENGER DOOR", entry(kPassengerDoor) == 0.0);
}

}  // namespace eicas_upper
