// Push buttons: push_button_1 and push_button_2 are invisible click areas over
// the panel's own artwork (all transparent); electrical is a small button with
// a lightning bolt.
#include "artwork/art.h"

namespace {

void draw_invisible(cairo_t*) {}

void draw_electrical(cairo_t* cr) {
  using namespace art;
  // Grey square frame with a light upper-left and a shaded lower-right edge.
  fill_rect(cr, 0, 0, 19, 19, Rgb{150, 150, 154});
  fill_polygon(cr, {{0, 0}, {19, 0}, {17, 2}, {2, 2}, {2, 17}, {0, 19}}, Rgb{200, 200, 204});
  fill_polygon(cr, {{19, 19}, {0, 19}, {2, 17}, {17, 17}, {17, 2}, {19, 0}}, Rgb{92, 92, 96});
  // Dark face.
  fill_rect(cr, 3, 3, 13, 13, Rgb{38, 40, 44});
  // Lightning bolt from lower left to upper right.
  fill_polygon(
      cr,
      {{14.0, 3.0}, {10.0, 3.0}, {6.4, 10.2}, {9.2, 10.2}, {5.0, 16.2}, {12.8, 7.8}, {10.0, 7.8}},
      kWhite);
}

}  // namespace

ART_BITMAP("push_button_1", 0x100, 23, 22, draw_invisible);
ART_BITMAP("push_button_2", 0x100, 23, 22, draw_invisible);
ART_BITMAP("electrical", 0x100, 19, 19, draw_electrical);
