// Navigation display callbacks: readouts and labels, the BCD frequencies, the
// relative angles that turn the pointers over the heading rose, and the
// screen-off cover.
#include <cstdlib>

#include "nav_display.h"

namespace nav_display {

namespace {

// Readouts show their own source value through a 32-bit float.
FLOAT64 show(ELEMENT_STRING* e, const char* format, FLOAT64 v) {
  frame::set_bright(e->header);
  frame::write_text(e, format, v);
  return v;
}

// The frequency readouts and the NAV1 source labels return this constant, not
// the frequency they show.
constexpr FLOAT64 kFrequencyResult = 13.0;

// "1%d%d.%d%d" takes at most 1 + 2 + 2 + 1 + 2 + 2 characters: every digit is
// a nibble (0 to 15), so the text and its terminator fit well inside.
constexpr int kScratchSize = 16;
static_assert(1 + 4 * 2 + 1 + 1 <= kScratchSize);

}  // namespace

FLOAT64 formatted_value(ELEMENT_STRING* e, const char* format) {
  return show(e, format, frame::round_single(e->source[0].value));
}

FLOAT64 label(ELEMENT_STRING* e, const char* text) {
  frame::set_bright(e->header);
  frame::write_label(e, text);
  return frame::round_single(e->source[0].value);
}

FLOAT64 FSAPI tat_cb(ELEMENT_STRING* e) {
  return show(e, "%.0f C", frame::round_single(entry(kTatSource) * 256.0));
}

// Shown only while the mode flag is exactly 1; NaN and every other value hide.
FLOAT64 mode_gated_readout(ELEMENT_STRING* e, Entry mode_flag, const char* format) {
  frame::set_hidden(e->header, !(entry(mode_flag) == 1.0));
  return show(e, format, frame::round_single(e->source[0].value));
}

FLOAT64 distance_readout(ELEMENT_STRING* e, Entry gate) {
  frame::set_hidden(e->header, !(entry(gate) > 250.0));
  return show(e, "%.1f NM", frame::round_single(e->source[0].value));
}

FLOAT64 bcd_frequency(FLOAT64 bcd) {
  const std::uint32_t n = frame::low_bits_u32(bcd);
  char scratch[kScratchSize];
  wsprintfA(scratch, "1%d%d.%d%d", static_cast<int>((n >> 12) & 15),
            static_cast<int>((n >> 8) & 15), static_cast<int>((n >> 4) & 15),
            static_cast<int>(n & 15));
  return frame::round_single(std::strtod(scratch, nullptr));
}

FLOAT64 FSAPI bcd_frequency_cb(ELEMENT_STRING* e) {
  const FLOAT64 f = bcd_frequency(e->source[0].value);
  frame::set_bright(e->header);
  frame::write_text(e, "%.2f", f);
  return kFrequencyResult;
}

// The ILS label shows below 112, the CRS label above 111.95; both compare the
// single-precision frequency, so 111.95 itself reads as ILS only.
FLOAT64 nav1_source_label(ELEMENT_STRING* e, Nav1Source source, const char* text) {
  const FLOAT64 f = bcd_frequency(e->source[0].value);
  const bool shown = source == Nav1Source::kIls ? f < 112.0 : f > 111.95;
  frame::set_hidden(e->header, !shown);
  frame::set_bright(e->header);
  frame::write_label(e, text);
  return kFrequencyResult;
}

// A bearing relative to the aircraft heading: (bearing + 360) - heading, with
// 360 taken off once above 359.
FLOAT64 relative_angle(ELEMENT_SPRITE* e, Entry bearing) {
  FLOAT64 x = (entry(bearing) + 360.0) - entry(kHeading);
  if (x > 359.0) {
    x = x - 360.0;
  }
  frame::set_bright(e->header);
  return x;
}

FLOAT64 FSAPI display_off_cover_cb(ELEMENT_ICON* e) {
  return frame::screen_off_overlay(e, display);
}

}  // namespace nav_display
