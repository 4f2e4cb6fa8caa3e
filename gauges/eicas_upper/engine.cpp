// Upper EICAS engine half: N1, ITT and N2 dials with their readouts, fuel flow,
// oil temperature and oil pressure readouts, the FAN dials, and the screen-off
// overlay.
#include "eicas_upper.h"

namespace eicas_upper {
namespace {

// Degrees Rankine to Celsius, in double precision.
FLOAT64 celsius(FLOAT64 rankine) { return (rankine - 492.0) * 5.0 / 9.0; }

FLOAT64 at_least_zero(FLOAT64 t) { return t < 0.0 ? 0.0 : t; }

// A readout of a value already worked out: bright, formatted, returned.
FLOAT64 show(ELEMENT_STRING* e, const char* format, FLOAT64 v) {
  frame::set_bright(e->header);
  frame::write_text(e, format, v);
  return v;
}

// Needles that show their own source value.
FLOAT64 source_needle(ELEMENT_NEEDLE* e) {
  frame::set_bright(e->header);
  return e->source.value;
}

FLOAT64 itt_needle(ELEMENT_NEEDLE* e, Entry rankine) {
  frame::set_bright(e->header);
  return at_least_zero(celsius(entry(rankine)));
}

FLOAT64 fan_needle(ELEMENT_NEEDLE* e, Entry fan) {
  frame::set_bright(e->header);
  return entry(fan) / 100.0;
}

// The oil pressure pair at one place: the red readout shows while below
// 20 psi, the green one while above 19 psi.
FLOAT64 oil_press_low_readout(ELEMENT_STRING* e, Entry pressure, const char* format) {
  const FLOAT64 p = oil_psi(entry(pressure));
  frame::set_hidden(e->header, !oil_press_low(p));
  return show(e, format, p);
}
FLOAT64 oil_press_readout(ELEMENT_STRING* e, Entry pressure, const char* format) {
  const FLOAT64 p = oil_psi(entry(pressure));
  frame::set_hidden(e->header, !oil_press_normal(p));
  return show(e, format, p);
}

}  // namespace

FLOAT64 FSAPI left_n1_needle_cb(ELEMENT_NEEDLE* e) { return source_needle(e); }
FLOAT64 FSAPI right_n1_needle_cb(ELEMENT_NEEDLE* e) { return source_needle(e); }
FLOAT64 FSAPI left_n2_needle_cb(ELEMENT_NEEDLE* e) { return source_needle(e); }
FLOAT64 FSAPI right_n2_needle_cb(ELEMENT_NEEDLE* e) { return source_needle(e); }

FLOAT64 FSAPI left_itt_needle_cb(ELEMENT_NEEDLE* e) { return itt_needle(e, kLeftItt); }
FLOAT64 FSAPI right_itt_needle_cb(ELEMENT_NEEDLE* e) { return itt_needle(e, kRightItt); }

FLOAT64 FSAPI left_n1_readout_cb(ELEMENT_STRING* e) {
  return show(e, "%4.1f", frame::round_single(e->source[0].value));
}
FLOAT64 FSAPI right_n1_readout_cb(ELEMENT_STRING* e) {
  return show(e, "%4.1f", frame::round_single(e->source[0].value));
}

FLOAT64 FSAPI left_itt_readout_cb(ELEMENT_STRING* e) {
  return show(e, "%.0f", at_least_zero(frame::round_single(celsius(entry(kLeftItt)))));
}
FLOAT64 FSAPI right_itt_readout_cb(ELEMENT_STRING* e) {
  return show(e, "%.0f", at_least_zero(frame::round_single(celsius(entry(kRightItt)))));
}

FLOAT64 FSAPI left_n2_readout_cb(ELEMENT_STRING* e) {
  return show(e, "%.1f", frame::round_single(e->source[0].value));
}
FLOAT64 FSAPI right_n2_readout_cb(ELEMENT_STRING* e) {
  return show(e, "%.1f", frame::round_single(e->source[0].value));
}

FLOAT64 FSAPI left_fuel_flow_readout_cb(ELEMENT_STRING* e) {
  return show(e, "%4.0f", frame::round_single(e->source[0].value));
}
FLOAT64 FSAPI right_fuel_flow_readout_cb(ELEMENT_STRING* e) {
  return show(e, "%4.0f", frame::round_single(e->source[0].value));
}

// The left oil temperature is held at 0 and padded to three columns; the right
// one shows below-zero values as they are.
FLOAT64 FSAPI left_oil_temp_readout_cb(ELEMENT_STRING* e) {
  return show(e, "%3.0f", at_least_zero(frame::round_single(celsius(entry(kLeftOilTemp)))));
}
FLOAT64 FSAPI right_oil_temp_readout_cb(ELEMENT_STRING* e) {
  return show(e, "%.0f", frame::round_single(celsius(entry(kRightOilTemp))));
}

FLOAT64 FSAPI left_oil_press_low_readout_cb(ELEMENT_STRING* e) {
  return oil_press_low_readout(e, kLeftOilPress, "%3.0f");
}
FLOAT64 FSAPI left_oil_press_readout_cb(ELEMENT_STRING* e) {
  return oil_press_readout(e, kLeftOilPress, "%2.0f");
}
FLOAT64 FSAPI right_oil_press_low_readout_cb(ELEMENT_STRING* e) {
  return oil_press_low_readout(e, kRightOilPress, "%.0f");
}
FLOAT64 FSAPI right_oil_press_readout_cb(ELEMENT_STRING* e) {
  return oil_press_readout(e, kRightOilPress, "%.0f");
}

// The FAN needles take the value in full precision; the readouts round it to
// single precision first, so 0.45 reads 0.4.
FLOAT64 FSAPI left_fan_needle_cb(ELEMENT_NEEDLE* e) { return fan_needle(e, kLeftFan); }
FLOAT64 FSAPI right_fan_needle_cb(ELEMENT_NEEDLE* e) { return fan_needle(e, kRightFan); }
FLOAT64 FSAPI left_fan_readout_cb(ELEMENT_STRING* e) {
  return show(e, "%.1f", frame::round_single(entry(kLeftFan) / 100.0));
}
FLOAT64 FSAPI right_fan_readout_cb(ELEMENT_STRING* e) {
  return show(e, "%.1f", frame::round_single(entry(kRightFan) / 100.0));
}

// Covers the whole gauge while "display" is 0; leaves the bright flag alone.
FLOAT64 FSAPI upper_display_overlay_cb(ELEMENT_ICON* e) {
  return frame::screen_off_overlay(e, display);
}

}  // namespace eicas_upper
