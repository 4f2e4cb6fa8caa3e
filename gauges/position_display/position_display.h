// Position and waypoint readout: declarations shared by the element records
// (gauge.cpp) and the conversion, callbacks and click handler (readout.cpp).
#pragma once

#include "frame/frame.h"

namespace position_display {

// Entries of the module-variable table, in refresh order.
enum Entry : int {
  kPosLat = 0,           // 71: metres along the meridian, 40007000 per turn
  kPosLon = 1,           // 72: 2^48 per turn
  kWpLat = 2,            // 840: as 71
  kWpLon = 3,            // 841: 11930464 per degree
  kGroundElevation = 5,  // 2: 1/256 metre
  kAltitude = 6,         // 829: metres
  kTableSize = 7,
};

extern MODULE_VAR variables[kTableSize];

// The current value of a table entry.
inline FLOAT64 entry(Entry e) { return variables[e].value; }

// One coordinate split for the readout: all three fields are never negative
// (the hemisphere comes from the host value itself).
struct AngleSplit {
  std::int32_t total_hundredths;  // |angle| in hundredths of an arc-minute
  std::int32_t degrees;           // total_hundredths / 6000
  std::int32_t minutes;           // (total_hundredths % 6000) / 100
};

// Module state, zero at load and again on the first draw.
extern std::int32_t display_on;
extern AngleSplit pos_lat;
extern AngleSplit pos_lon;
extern AngleSplit wp_lat;
extern AngleSplit wp_lon;

// Gauge callback work.
void convert_coordinates();
void reset_state();

// The split of a signed angle given in hundredths of an arc-minute.
AngleSplit split_angle(FLOAT64 hundredths);

// Elements the shared callbacks tell apart.
extern ELEMENT_STRING pos_lat_north_label;
extern ELEMENT_STRING pos_lat_south_label;
extern ELEMENT_STRING pos_lat_degrees;
extern ELEMENT_STRING pos_lat_minutes;
extern ELEMENT_STRING pos_lat_hundredths;
extern ELEMENT_STRING pos_lon_east_label;
extern ELEMENT_STRING pos_lon_west_label;
extern ELEMENT_STRING pos_lon_degrees;
extern ELEMENT_STRING pos_lon_minutes;
extern ELEMENT_STRING pos_lon_hundredths;
extern ELEMENT_STRING wp_lat_north_label;
extern ELEMENT_STRING wp_lat_south_label;
extern ELEMENT_STRING wp_lat_degrees;
extern ELEMENT_STRING wp_lat_minutes;
extern ELEMENT_STRING wp_lat_hundredths;
extern ELEMENT_STRING wp_lon_east_label;
extern ELEMENT_STRING wp_lon_west_label;
extern ELEMENT_STRING wp_lon_degrees;
extern ELEMENT_STRING wp_lon_minutes;
extern ELEMENT_STRING wp_lon_hundredths;

// Element callbacks and the click handler.
FLOAT64 FSAPI hemisphere_label_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI degrees_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI minutes_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI hundredths_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI ground_height_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI readout_cover_cb(ELEMENT_ICON* e);
std::int32_t FSAPI display_toggle_click(PIXPOINT* point, FLAGS32 mouse_flags);

}  // namespace position_display
