// Primary flight display: declarations shared by the element records
// (gauge.cpp) and the element callbacks (attitude.cpp for the sphere, the
// flight director and the screen-off cover; tapes.cpp for speed, altitude,
// vertical speed and the target readouts; heading.cpp for the heading arc, the
// navigation readouts and the mode labels).
#pragma once

#include "frame/frame.h"

namespace pfd {

// Entries of the module-variable table, in refresh order. The entries without
// a name here are refreshed but read by no callback.
enum Entry : int {
  kSelectedCourse = 2,         // 854, degrees
  kHeading = 3,                // 81, degrees
  kAltitudeTargetsFlag = 4,    // 108: the two readouts above the altitude tape
  kSelectedSpeedFlag = 5,      // 115
  kSelectedMachFlag = 6,       // 117
  kVerticalDeviationFlag = 7,  // 44
  kSelectedHeading = 8,        // 107, degrees
  kHeadingModeFlag = 9,        // 106
  kCourseModeFlag = 10,        // 105
  kAutopilotFlag = 13,         // 103
  kAutothrottleFlag = 14,      // 123
  kVerticalSpeed = 16,         // 65
  kAltitudeMetres = 18,        // 829
  kGroundElevation = 19,       // 2, 1/256 metre
  kBank = 20,                  // 80, degrees
  kFdPitchCommand = 22,        // 793
  kPitch = 23,                 // 78, degrees
  kFdFlag = 24,                // 792
  kFdBankCommand = 25,         // 794
  kNavSource = 26,             // 848: 0 NAV, 1 GPS
  kTableSize = 27,
};

extern MODULE_VAR variables[kTableSize];
// Bound by name to the host's "display" at pre-initialise.
extern MODULE_VAR display;

// The current value of a table entry.
inline FLOAT64 entry(Entry e) { return variables[e].value; }

// A flag entry holds exactly when it equals `value` (1.0 unless told).
inline bool flag_is(Entry e, FLOAT64 value = 1.0) { return entry(e) == value; }

// Attitude, flight director, screen-off cover ------------------------------------

// Elements with nothing to compute (sphere, scale overlay, tapes) use the
// frame's source_*_cb callbacks.
FLOAT64 FSAPI bank_pointer_cb(ELEMENT_NEEDLE* e);
FLOAT64 FSAPI fd_pitch_bar_y_cb(ELEMENT_MOVING_IMAGE* e);
FLOAT64 FSAPI fd_roll_bar_x_cb(ELEMENT_MOVING_IMAGE* e);
FLOAT64 FSAPI fd_visibility_x_cb(ELEMENT_MOVING_IMAGE* e);
FLOAT64 FSAPI fd_visibility_y_cb(ELEMENT_MOVING_IMAGE* e);
FLOAT64 FSAPI display_off_cover_cb(ELEMENT_ICON* e);

// Speed, altitude, vertical speed, targets ----------------------------------------

FLOAT64 FSAPI altitude_hundreds_y_cb(ELEMENT_MOVING_IMAGE* e);
FLOAT64 FSAPI altitude_thousands_y_cb(ELEMENT_MOVING_IMAGE* e);
FLOAT64 FSAPI altitude_ten_thousands_y_cb(ELEMENT_MOVING_IMAGE* e);
FLOAT64 FSAPI vertical_speed_needle_cb(ELEMENT_NEEDLE* e);
FLOAT64 FSAPI selected_altitude_readout_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI selected_speed_readout_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI selected_mach_readout_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI altitude_hold_lower_readout_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI baro_setting_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI vertical_speed_readout_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI height_above_ground_cb(ELEMENT_STRING* e);

// Heading arc, navigation readouts, mode labels -----------------------------------

FLOAT64 FSAPI course_relative_angle_cb(ELEMENT_SPRITE* e);
FLOAT64 FSAPI heading_bug_relative_angle_cb(ELEMENT_SPRITE* e);
FLOAT64 FSAPI deviation_visibility_x_cb(ELEMENT_SLIDER* e);
FLOAT64 FSAPI deviation_visibility_y_cb(ELEMENT_SLIDER* e);
FLOAT64 FSAPI gps_source_label_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI nav_source_label_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI heading_mode_label_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI course_mode_label_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI autopilot_label_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI autothrottle_label_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI course_readout_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI distance_readout_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI heading_readout_cb(ELEMENT_STRING* e);

// The angle of a pointer on the turning card: (bearing + 360) - heading, with
// 360 taken off once when the result is above 359.
inline FLOAT64 relative_angle(FLOAT64 bearing, FLOAT64 heading) {
  FLOAT64 x = (bearing + 360.0) - heading;
  if (x > 359.0) {
    x = x - 360.0;
  }
  return x;
}

}  // namespace pfd
