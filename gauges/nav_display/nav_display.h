// Navigation display: declarations shared by the element records (gauge.cpp)
// and the element callbacks (callbacks.cpp).
//
// Several callbacks serve more than one element and differ only in a format,
// a label text or the table entry they read; those are templates over that
// detail, so every element still gets its own statically bound function.
#pragma once

#include "frame/frame.h"

namespace nav_display {

// Entries of the module-variable table, in refresh order.
enum Entry : int {
  kSelectedCourse = 0,   // 854
  kHeading = 1,          // 81
  kSelectedHeading = 2,  // 107
  kWindDirection = 3,    // 344
  kNav1Gate = 4,         // 49: NAV1 distance shows above 250
  kNav2Gate = 5,         // 58: NAV2 distance shows above 250
  kTatSource = 6,        // 350
  kHeadingMode = 8,      // 106: the selected-heading readout shows at exactly 1
  kCourseMode = 9,       // 105: the selected-course readout shows at exactly 1
  kTableSize = 12,
};

extern MODULE_VAR variables[kTableSize];
// Bound by name to the host's "display" at pre-initialise.
extern MODULE_VAR display;

// The current value of a table entry.
inline FLOAT64 entry(Entry e) { return variables[e].value; }

// Which NAV1 source label an element is.
enum class Nav1Source { kIls, kCrs };

// Bodies of the shared callbacks ----------------------------------------------------

FLOAT64 formatted_value(ELEMENT_STRING* e, const char* format);
FLOAT64 label(ELEMENT_STRING* e, const char* text);
FLOAT64 mode_gated_readout(ELEMENT_STRING* e, Entry mode_flag, const char* format);
FLOAT64 distance_readout(ELEMENT_STRING* e, Entry gate);
FLOAT64 nav1_source_label(ELEMENT_STRING* e, Nav1Source source, const char* text);
FLOAT64 relative_angle(ELEMENT_SPRITE* e, Entry bearing);

// The frequency a BCD value stands for ("1" and its four digits, a nibble
// above 9 giving two decimal digits), rounded to single precision.
FLOAT64 bcd_frequency(FLOAT64 bcd);

// Element callbacks -----------------------------------------------------------------

template <const char* Format>
FLOAT64 FSAPI formatted_value_cb(ELEMENT_STRING* e) {
  return formatted_value(e, Format);
}
template <const char* Text>
FLOAT64 FSAPI label_cb(ELEMENT_STRING* e) {
  return label(e, Text);
}
template <Entry ModeFlag, const char* Format>
FLOAT64 FSAPI mode_gated_readout_cb(ELEMENT_STRING* e) {
  return mode_gated_readout(e, ModeFlag, Format);
}
template <Entry Gate>
FLOAT64 FSAPI distance_readout_cb(ELEMENT_STRING* e) {
  return distance_readout(e, Gate);
}
template <Nav1Source Source, const char* Text>
FLOAT64 FSAPI nav1_source_label_cb(ELEMENT_STRING* e) {
  return nav1_source_label(e, Source, Text);
}
template <Entry Bearing>
FLOAT64 FSAPI relative_angle_cb(ELEMENT_SPRITE* e) {
  return relative_angle(e, Bearing);
}

FLOAT64 FSAPI bcd_frequency_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI tat_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI display_off_cover_cb(ELEMENT_ICON* e);

}  // namespace nav_display
