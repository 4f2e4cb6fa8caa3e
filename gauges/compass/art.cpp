// Magnetic compass: a card that turns about its centre (90, 90) behind a fixed
// aircraft symbol. The card has N at the top and its letters face the centre.
#include "artwork/art.h"

#include <cstdio>

namespace {

using namespace art;

constexpr Point kCentre{90, 90};
constexpr Rgb kCard{30, 31, 34};
constexpr Rgb kCardRim{18, 18, 20};
constexpr Rgb kOrange{255, 140, 0};
constexpr Rgb kOutline{24, 20, 16};

void draw_card(cairo_t* cr) {
  fill_circle(cr, kCentre, 90, kCardRim);
  fill_circle(cr, kCentre, 87, kCard);
  for (int deg = 0; deg < 360; deg += 5) {
    bool major = deg % 10 == 0;
    tick(cr, kCentre, deg, major ? 72 : 79, 86, major ? 2.0 : 1.4, kWhite);
  }
  static const char* const kLabels[12] = {"N", "3",  "6",  "E", "12", "15",
                                          "S", "21", "24", "W", "30", "33"};
  for (int i = 0; i < 12; ++i) {
    bool cardinal = i % 3 == 0;
    // Bold figures, as large as the ring inside the ticks allows: the card is
    // read at 100 pixels across and less.
    text_radial(cr, kCentre, cardinal ? 58 : 59, i * 30.0, kLabels[i], Font::kSansBold,
                cardinal ? 22 : 17, kWhite);
  }
}

// Nose-up aircraft: fuselage, wings and tailplane, outlined so it stands out
// on the card.
void aircraft_path(cairo_t* cr) {
  cairo_new_path(cr);
  cairo_rectangle(cr, 87.5, 64, 5, 48);  // fuselage
  cairo_rectangle(cr, 64, 84, 52, 5);    // wings
  cairo_rectangle(cr, 79, 106, 22, 4);   // tailplane
  cairo_new_sub_path(cr);
  cairo_arc(cr, 90, 65, 2.5, 3.14159265358979, 2 * 3.14159265358979);  // rounded nose
}

// The lubber line: a white bar at the top of the window over the card's ticks,
// outlined so that it stands out from them, where the heading is read.
void lubber_line(cairo_t* cr) {
  cairo_new_path(cr);
  cairo_rectangle(cr, 88, 2, 4, 20);
  set_colour(cr, kOutline);
  cairo_set_line_width(cr, 2.0);
  cairo_stroke_preserve(cr);
  set_colour(cr, kOrange);
  cairo_fill(cr);
}

void draw_mask(cairo_t* cr) {
  fill_circle_exact(cr, kCentre, 90, kMaskWindow);
  lubber_line(cr);
  aircraft_path(cr);
  set_colour(cr, kOutline);
  cairo_set_line_width(cr, 2.0);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_stroke_preserve(cr);
  set_colour(cr, kOrange);
  cairo_fill(cr);
}

void draw_background(cairo_t*) {}

}  // namespace

ART_BITMAP("compass", 0x100, 180, 180, draw_background);
ART_BITMAP("compass", 0x1100, 180, 180, draw_card);
ART_BITMAP("compass", 0x1101, 180, 180, draw_mask);
