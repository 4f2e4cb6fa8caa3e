// Position and waypoint readout artwork: the background is all transparent, so
// the panel's own screen shows behind the green text; the off cover is a
// near-black rounded rectangle over the text lines (x 26 to 153, y 14 to 154).
#include "artwork/art.h"

#include <cairo.h>

namespace {

constexpr int kWidth = 178;
constexpr int kHeight = 160;

constexpr int kCoverLeft = 26;
constexpr int kCoverTop = 14;
constexpr int kCoverRight = 153;   // last pixel column
constexpr int kCoverBottom = 154;  // last pixel row
constexpr double kCoverRadius = 8.0;

void draw_background(cairo_t*) {}

// Without anti-aliasing, so every pixel is either the cover colour or
// transparent.
void draw_cover(cairo_t* cr) {
  cairo_save(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  art::fill_rounded_rect(cr, kCoverLeft, kCoverTop, kCoverRight - kCoverLeft + 1,
                         kCoverBottom - kCoverTop + 1, kCoverRadius, art::kCoverBlack);
  cairo_restore(cr);
}

}  // namespace

ART_BITMAP("position_display", 0x1600, kWidth, kHeight, draw_background);
ART_BITMAP_KEYS("position_display", 0x1700, kWidth, kHeight, draw_cover, art::kCoverBlack);
