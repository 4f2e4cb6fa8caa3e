// PFD tapes: the speed tape, the altitude strip and drums, the vertical-speed
// needle and readout, the target readouts, the baro setting and the height
// above ground.
#include <cmath>

#include "pfd.h"

namespace pfd {
namespace {

// A string showing a value already worked out: bright, formatted, returned.
FLOAT64 show(ELEMENT_STRING* e, const char* format, FLOAT64 v) {
  frame::set_bright(e->header);
  frame::write_text(e, format, v);
  return v;
}

// A target readout: its own source value, shown while its flag is exactly 1.
FLOAT64 target_readout(ELEMENT_STRING* e, Entry flag, const char* format) {
  frame::set_hidden(e->header, !flag_is(flag));
  return show(e, format, frame::round_single(e->source[0].value));
}

// The digit a drum shows: the altitude with its lower places taken off, in
// units of `place`, modulo 10. Whole numbers, signed like the altitude.
FLOAT64 drum_digit(FLOAT64 altitude, FLOAT64 place) {
  return std::fmod((altitude - std::fmod(altitude, place)) / place, 10.0);
}

constexpr FLOAT64 kVerticalSpeedLimit = 4000.0;
constexpr FLOAT64 kFeetPerMetre = 3.28;
constexpr FLOAT64 kElevationUnit = 0.00390625;  // 1/256 metre
constexpr float kRadioAltitudeLimit = 2500.0f;

}  // namespace

FLOAT64 FSAPI altitude_hundreds_y_cb(ELEMENT_MOVING_IMAGE* e) {
  frame::set_bright(e->header);
  return std::fmod(e->source_y.value, 1000.0);
}

FLOAT64 FSAPI altitude_thousands_y_cb(ELEMENT_MOVING_IMAGE* e) {
  frame::set_bright(e->header);
  return drum_digit(e->source_y.value, 1000.0);
}

FLOAT64 FSAPI altitude_ten_thousands_y_cb(ELEMENT_MOVING_IMAGE* e) {
  frame::set_bright(e->header);
  return drum_digit(e->source_y.value, 10000.0);
}

// The only clamped value of the display; NaN passes both tests unchanged.
FLOAT64 FSAPI vertical_speed_needle_cb(ELEMENT_NEEDLE* e) {
  frame::set_bright(e->header);
  FLOAT64 v = e->source.value;
  if (v > kVerticalSpeedLimit) {
    v = kVerticalSpeedLimit;
  }
  if (v < -kVerticalSpeedLimit) {
    v = -kVerticalSpeedLimit;
  }
  return v;
}

FLOAT64 FSAPI selected_altitude_readout_cb(ELEMENT_STRING* e) {
  return target_readout(e, kAltitudeTargetsFlag, "%05.0f");
}

FLOAT64 FSAPI selected_speed_readout_cb(ELEMENT_STRING* e) {
  return target_readout(e, kSelectedSpeedFlag, "%03.0f");
}

FLOAT64 FSAPI selected_mach_readout_cb(ELEMENT_STRING* e) {
  return target_readout(e, kSelectedMachFlag, "%04.2f");
}

FLOAT64 FSAPI altitude_hold_lower_readout_cb(ELEMENT_STRING* e) {
  return target_readout(e, kAltitudeTargetsFlag, "%05.0f");
}

FLOAT64 FSAPI baro_setting_cb(ELEMENT_STRING* e) {
  return show(e, "%.2f in", frame::round_single(e->source[0].value));
}

// Thousands of feet per minute, scaled by 0.8; read from the table.
FLOAT64 FSAPI vertical_speed_readout_cb(ELEMENT_STRING* e) {
  return show(e, "%.1f", frame::round_single(entry(kVerticalSpeed) / 1000.0 * 0.8));
}

// Feet above the ground below; shown only under 2500 (never for NaN).
FLOAT64 FSAPI height_above_ground_cb(ELEMENT_STRING* e) {
  const FLOAT64 h = frame::round_single(entry(kAltitudeMetres) * kFeetPerMetre -
                                        (entry(kGroundElevation) * kElevationUnit) * kFeetPerMetre);
  frame::set_hidden(e->header, !(h < static_cast<FLOAT64>(kRadioAltitudeLimit)));
  return show(e, "%04.0f", h);
}

}  // namespace pfd
