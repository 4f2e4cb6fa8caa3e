// Standby attitude indicator: a sky-and-ground ball turning about (85, 85)
// behind a round window, a fixed bank scale and aircraft symbol on the window's
// mask, a bank pointer and an inclinometer below.
#include "artwork/art.h"

#include <algorithm>
#include <cstdio>

namespace {

using namespace art;

constexpr Point kCentre{85, 85};
constexpr double kWindowRadius = 39.5;  // the ball's window, about 79 pixels across
constexpr double kPitchScale = 1.26;    // pixels per unit of pitch on the ball
constexpr Rgb kSky{58, 132, 214};
constexpr Rgb kGround{136, 88, 44};
constexpr Rgb kLineBlack{14, 14, 16};  // looks black, still covers
constexpr Rgb kOrange{255, 140, 0};
constexpr Rgb kOutline{20, 18, 16};

void draw_background(cairo_t* cr) { fill_circle(cr, kCentre, kWindowRadius, Rgb{62, 62, 66}); }

// Horizon at the texture's middle; pitch p sits at y = 85 - 1.26 p.
void draw_ball(cairo_t* cr) {
  fill_rect(cr, 0, 0, 170, kCentre.y, kSky);
  fill_rect(cr, 0, kCentre.y, 170, 170 - kCentre.y, kGround);
  line(cr, {0, kCentre.y}, {170, kCentre.y}, 2.0, kWhite);
  for (int pitch : {-20, -15, -10, -5, 5, 10, 15, 20}) {
    Rgb c = pitch > 0 ? kLineBlack : kWhite;
    double y = kCentre.y - pitch * kPitchScale;
    bool labelled = pitch % 10 == 0;
    double half = labelled ? (pitch == 10 || pitch == -10 ? 12 : 16) : 6;
    line(cr, {kCentre.x - half, y}, {kCentre.x + half, y}, 1.2, c);
    if (labelled) {
      char label[12];
      std::snprintf(label, sizeof label, "%d", pitch > 0 ? pitch : -pitch);
      // Figures of 10 pixels: the ball is turned at every bank but level, and
      // smaller ones lose their shapes in the turn at 1x.
      text_centred(cr, {kCentre.x - half - 8, y}, label, Font::kSansBold, 10, c);
      text_centred(cr, {kCentre.x + half + 8, y}, label, Font::kSansBold, 10, c);
    }
  }
}

// The fixed aircraft symbol: two L-shaped wing bars and a centre dot.
void aircraft_path(cairo_t* cr) {
  cairo_new_path(cr);
  for (int side : {-1, 1}) {
    double outer = kCentre.x + side * 30;
    double inner = kCentre.x + side * 11;
    double x0 = std::min(outer, inner);
    cairo_rectangle(cr, x0, kCentre.y - 1.5, 19, 3);                           // wing bar
    cairo_rectangle(cr, side < 0 ? inner - 3 : inner, kCentre.y - 1.5, 3, 7);  // leg
  }
  cairo_rectangle(cr, kCentre.x - 1.5, kCentre.y - 1.5, 3, 3);
}

void draw_mask(cairo_t* cr) {
  // Bank scale on the rim: 10, 20, 30, 45 and 60 each way; a triangle at 0.
  for (int bank : {-60, -45, -30, -20, -10, 10, 20, 30, 45, 60}) {
    bool major = bank % 30 == 0;
    tick(cr, kCentre, bank, kWindowRadius + 1, kWindowRadius + (major ? 9 : 6), major ? 2.0 : 1.5,
         kWhite);
  }
  fill_polygon(cr,
               {{kCentre.x, kCentre.y - kWindowRadius - 0.5},
                {kCentre.x - 4.5, kCentre.y - kWindowRadius - 8.5},
                {kCentre.x + 4.5, kCentre.y - kWindowRadius - 8.5}},
               kWhite);
  // The marks' anti-aliased fringes on black would come out as dark specks,
  // some of them exactly the window colour: fold them into black before the
  // window is laid.
  clear_faint_pixels(cr, 48, false);
  fill_circle_exact(cr, kCentre, kWindowRadius, kMaskWindow);
  aircraft_path(cr);
  set_colour(cr, kOutline);
  cairo_set_line_width(cr, 2.0);
  cairo_stroke_preserve(cr);
  set_colour(cr, kOrange);
  cairo_fill(cr);
}

// Bank pointer along +x from its pivot pixel (4, 5): a dot at the pivot end and
// a triangle at the far end pointing out at the bank scale. The dot is centred
// on the pivot pixel and coloured like the aircraft symbol, so at every bank it
// lies on the symbol's centre dot instead of beside it.
void draw_bank_pointer(cairo_t* cr) {
  fill_circle(cr, {4.5, 5.5}, 1.5, kOrange);
  fill_polygon(cr, {{32, 0}, {42, 3}, {32, 6}}, kWhite);
}

// Glass tube 72 x 9 with two dark centre lines either side of the resting ball
// (the ball covers gauge columns 80 to 88, the tube starts at column 49).
void draw_tube(cairo_t* cr) {
  fill_rounded_rect(cr, 0, 0, 72, 9, 4.5, Rgb{120, 124, 130});
  cairo_pattern_t* glass = cairo_pattern_create_linear(0, 1, 0, 8);
  cairo_pattern_add_color_stop_rgb(glass, 0, 0.93, 0.94, 0.96);
  cairo_pattern_add_color_stop_rgb(glass, 0.45, 0.80, 0.82, 0.85);
  cairo_pattern_add_color_stop_rgb(glass, 1, 0.66, 0.68, 0.72);
  rounded_rect_path(cr, 1, 1, 70, 7, 3.5);
  cairo_set_source(cr, glass);
  cairo_fill(cr);
  cairo_pattern_destroy(glass);
  fill_rect(cr, 30, 0, 1, 9, Rgb{40, 40, 44});
  fill_rect(cr, 40, 0, 1, 9, Rgb{40, 40, 44});
}

void draw_inclinometer_ball(cairo_t* cr) {
  cairo_save(cr);
  cairo_translate(cr, 4.5, 3.5);
  cairo_scale(cr, 4.5, 3.5);
  cairo_arc(cr, 0, 0, 1, 0, 6.283185307179586);
  cairo_restore(cr);
  set_colour(cr, Rgb{54, 54, 58});
  cairo_fill(cr);
  fill_circle(cr, {3.3, 2.4}, 1.1, Rgb{120, 120, 126});
}

}  // namespace

ART_BITMAP("standby_attitude", 0x100, 170, 170, draw_background);
ART_BITMAP("standby_attitude", 0x1200, 72, 9, draw_tube);
ART_BITMAP("standby_attitude", 0x1400, 42, 6, draw_bank_pointer);
ART_BITMAP("standby_attitude", 0x1500, 9, 7, draw_inclinometer_ball);
ART_BITMAP("standby_attitude", 0x1600, 170, 170, draw_ball);
ART_BITMAP("standby_attitude", 0x1601, 170, 170, draw_mask);
