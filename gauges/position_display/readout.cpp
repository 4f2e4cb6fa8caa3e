// Position and waypoint readout: the coordinate split done after every table
// refresh, the element callbacks that print it, and the on/off click.
#include <cstdlib>

#include "position_display.h"

namespace position_display {

std::int32_t display_on = 0;
AngleSplit pos_lat = {0, 0, 0};
AngleSplit pos_lon = {0, 0, 0};
AngleSplit wp_lat = {0, 0, 0};
AngleSplit wp_lon = {0, 0, 0};

namespace {

constexpr FLOAT64 kMetresPerTurn = 40007000.0;  // latitude tokens
constexpr FLOAT64 kLongitudePerTurn = 0x1p-48;  // aircraft longitude, 2^-48 turns per unit
constexpr FLOAT64 kWaypointLonPerDegree = 11930464.0;
constexpr FLOAT64 kFeetPerMetre = 3.28;
constexpr FLOAT64 kElevationMetres = 0.00390625;  // 1/256 metre per unit
constexpr std::int32_t kPerDegree = 6000;         // hundredths of a minute
constexpr std::int32_t kPerMinute = 100;

// A coordinate line: the split it prints, the table entry whose sign picks the
// hemisphere, its five elements, and the texts of its two labels.
struct Line {
  AngleSplit* split;
  Entry token;
  ELEMENT_STRING* positive_label;
  ELEMENT_STRING* negative_label;
  ELEMENT_STRING* degrees;
  ELEMENT_STRING* minutes;
  ELEMENT_STRING* hundredths;
  const char* positive_text;
  const char* negative_text;
};

const Line kLines[] = {
    {&pos_lat, kPosLat, &pos_lat_north_label, &pos_lat_south_label, &pos_lat_degrees,
     &pos_lat_minutes, &pos_lat_hundredths, "POS LAT N", "POS LAT S"},
    {&pos_lon, kPosLon, &pos_lon_east_label, &pos_lon_west_label, &pos_lon_degrees,
     &pos_lon_minutes, &pos_lon_hundredths, "POS LON E", "POS LON W"},
    {&wp_lat, kWpLat, &wp_lat_north_label, &wp_lat_south_label, &wp_lat_degrees, &wp_lat_minutes,
     &wp_lat_hundredths, "NXT WP LT N", "NXT WP LT S"},
    {&wp_lon, kWpLon, &wp_lon_east_label, &wp_lon_west_label, &wp_lon_degrees, &wp_lon_minutes,
     &wp_lon_hundredths, "NXT WP LN E", "NXT WP LN W"},
};

// The line a label belongs to; `positive` tells which of its two labels it is.
const Line* line_of_label(const ELEMENT_STRING* e, bool& positive) {
  for (const Line& line : kLines) {
    if (e == line.positive_label || e == line.negative_label) {
      positive = e == line.positive_label;
      return &line;
    }
  }
  return nullptr;
}

// The split printed by one of a line's digit fields.
const AngleSplit* split_of(const ELEMENT_STRING* e) {
  for (const Line& line : kLines) {
    if (e == line.degrees || e == line.minutes || e == line.hundredths) {
      return line.split;
    }
  }
  return nullptr;
}

FLOAT64 digits(ELEMENT_STRING* e, const char* format, std::int32_t value) {
  frame::set_bright(e->header);
  const FLOAT64 v = value;
  frame::write_text(e, format, v);
  return v;
}

}  // namespace

AngleSplit split_angle(FLOAT64 hundredths) {
  // Saturating truncation: NaN gives 0, anything beyond the 32-bit range its
  // end. The magnitude of INT32_MIN does not fit, so it stays at INT32_MAX.
  const std::int32_t t = frame::to_int32(hundredths);
  const std::int32_t total = t == INT32_MIN ? INT32_MAX : std::abs(t);
  return AngleSplit{total, total / kPerDegree, total % kPerDegree / kPerMinute};
}

// Angles in hundredths of an arc-minute, each in the order the host's units
// are taken apart: to a fraction of a turn (or degrees), then to degrees,
// minutes and hundredths.
void convert_coordinates() {
  pos_lat = split_angle(entry(kPosLat) / kMetresPerTurn * 360.0 * 60.0 * 100.0);
  pos_lon = split_angle(entry(kPosLon) * kLongitudePerTurn * 360.0 * 60.0 * 100.0);
  wp_lat = split_angle(entry(kWpLat) / kMetresPerTurn * 360.0 * 60.0 * 100.0);
  wp_lon = split_angle(entry(kWpLon) / kWaypointLonPerDegree * 60.0 * 100.0);
}

void reset_state() {
  display_on = 0;
  pos_lat = AngleSplit{0, 0, 0};
  pos_lon = AngleSplit{0, 0, 0};
  wp_lat = AngleSplit{0, 0, 0};
  wp_lon = AngleSplit{0, 0, 0};
}

// North and east show for a value above 0, south and west below it; neither
// of a line's labels shows at exactly 0 (or for NaN).
FLOAT64 FSAPI hemisphere_label_cb(ELEMENT_STRING* e) {
  frame::set_bright(e->header);
  bool positive = true;
  if (const Line* line = line_of_label(e, positive)) {
    const FLOAT64 v = entry(line->token);
    frame::set_hidden(e->header, positive ? !(v > 0.0) : !(v < 0.0));
    frame::write_label(e, positive ? line->positive_text : line->negative_text);
  }
  return frame::round_single(e->source[0].value);
}

FLOAT64 FSAPI degrees_cb(ELEMENT_STRING* e) {
  const AngleSplit* s = split_of(e);
  return digits(e, "%.0f", s != nullptr ? s->degrees : 0);
}

FLOAT64 FSAPI minutes_cb(ELEMENT_STRING* e) {
  const AngleSplit* s = split_of(e);
  return digits(e, "%02.0f", s != nullptr ? s->minutes : 0);
}

FLOAT64 FSAPI hundredths_cb(ELEMENT_STRING* e) {
  const AngleSplit* s = split_of(e);
  const std::int32_t h =
      s != nullptr ? s->total_hundredths - kPerDegree * s->degrees - kPerMinute * s->minutes : 0;
  return digits(e, ".%02.0f'", h);
}

// Altitude less ground elevation, in feet.
FLOAT64 FSAPI ground_height_cb(ELEMENT_STRING* e) {
  frame::set_bright(e->header);
  const FLOAT64 h = frame::round_single(entry(kAltitude) * kFeetPerMetre -
                                        entry(kGroundElevation) * kElevationMetres * kFeetPerMetre);
  frame::write_text(e, "ALT F. GND   %.0f FT", h);
  return h;
}

// Shown while the display is off; the bright flag is left alone.
FLOAT64 FSAPI readout_cover_cb(ELEMENT_ICON* e) {
  frame::set_hidden(e->header, display_on != 0);
  return e->source.value;
}

std::int32_t FSAPI display_toggle_click(PIXPOINT*, FLAGS32) {
  display_on = display_on == 0 ? 1 : 0;
  PlaySoundA("sound\\CLICK.WAV", nullptr, SOUND_FLAGS_FILE_ASYNC);
  return 0;
}

}  // namespace position_display
