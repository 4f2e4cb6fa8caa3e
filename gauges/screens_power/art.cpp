// Screens power: nothing to see, one transparent pixel as the gauge's bitmap.
#include "artwork/art.h"

namespace {
void draw_nothing(cairo_t*) {}
}  // namespace

ART_BITMAP("screens_power", 0x100, 1, 1, draw_nothing);
