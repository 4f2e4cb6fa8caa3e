// The default panel's window background (panel_background.bmp): the cockpit
// behind the gauges. A glareshield across the top with the compass housing,
// the lamp plate and the push-button caps; the main panel with three display
// units of one size and the standby instrument cases; the pedestal with the
// fourth display unit and the faceplates of the two radios and the position
// display, with their buttons and tuning knobs under the gauges' click areas.
//
// Every place below is the place panels/default/panel.cfg gives the gauge
// (panel pixels); the render tests check the two agree. The display glass is
// the host's DISPLAY_BLACK, the colour in which it draws every near-black of
// the screens and their off covers, so a display unit shows one black.
#include "artwork/art.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

using art::Point;
using art::Rgb;

constexpr int kWidth = 1440;
constexpr int kHeight = 1344;

// Colours.
constexpr Rgb kFace{60, 64, 69};     // main panel
constexpr Rgb kFaceLow{54, 58, 63};  // pedestal
constexpr Rgb kGlareshield{27, 28, 30};
constexpr Rgb kGlareRim{44, 46, 49};
constexpr Rgb kBezel{38, 40, 44};
constexpr Rgb kBezelLight{78, 82, 88};
constexpr Rgb kBezelDark{22, 23, 25};
constexpr Rgb kGlass{4, 5, 5};  // the host's DISPLAY_BLACK
constexpr Rgb kCase{30, 32, 35};
constexpr Rgb kButtonRim{86, 90, 96};
constexpr Rgb kButtonFace{42, 44, 48};
constexpr Rgb kKnob{34, 35, 38};
constexpr Rgb kScrew{104, 108, 113};
constexpr Rgb kLegend{208, 210, 212};

// Gauge places (panel.cfg).
struct Box {
  double x, y, w, h;
};
constexpr Box kDisplayUnits[] = {{16, 204, 384, 474},    // primary flight display
                                 {416, 204, 384, 474},   // navigation display
                                 {816, 204, 384, 474},   // upper EICAS
                                 {528, 700, 384, 474}};  // lower EICAS
constexpr double kBezelWidth = 10;
constexpr Point kRadios[] = {{28, 700}, {1050, 700}};  // 181 x 144 at 2x
constexpr Point kPosition{31, 1012};                   // 178 x 160 at 2x
constexpr double kScale = 2;                           // radios and position display

void rgb_between(cairo_pattern_t* p, double at, Rgb c) {
  cairo_pattern_add_color_stop_rgb(p, at, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

Rgb shade(Rgb c, int d) {
  auto ch = [d](int v) { return static_cast<std::uint8_t>(std::clamp(v + d, 3, 255)); };
  return {ch(c.r), ch(c.g), ch(c.b)};
}

// A vertical gradient over a rectangle, top colour to bottom colour.
void fill_vertical(cairo_t* cr, Box b, Rgb top, Rgb bottom) {
  cairo_pattern_t* p = cairo_pattern_create_linear(0, b.y, 0, b.y + b.h);
  rgb_between(p, 0, top);
  rgb_between(p, 1, bottom);
  cairo_new_path(cr);
  cairo_rectangle(cr, b.x, b.y, b.w, b.h);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  cairo_pattern_destroy(p);
}

void screw(cairo_t* cr, Point c) {
  art::fill_circle(cr, {c.x + 0.6, c.y + 0.8}, 3.6, kBezelDark);
  art::fill_circle(cr, c, 3.2, kScrew);
  art::line(cr, {c.x - 2.2, c.y + 1.2}, {c.x + 2.2, c.y - 1.2}, 1.0, shade(kScrew, -50));
}

// A raised plate: a rounded rectangle with a light upper-left and a dark
// lower-right edge.
void plate(cairo_t* cr, Box b, double radius, Rgb colour) {
  art::fill_rounded_rect(cr, b.x + 1.5, b.y + 2, b.w, b.h, radius, shade(colour, -30));
  art::fill_rounded_rect(cr, b.x - 0.5, b.y - 0.5, b.w, b.h, radius, shade(colour, 26));
  art::fill_rounded_rect(cr, b.x + 0.5, b.y + 0.5, b.w - 1, b.h - 1, radius, colour);
}

// A recess: the opposite shading, for glass and openings.
void recess(cairo_t* cr, Box b, double radius, Rgb colour) {
  art::fill_rounded_rect(cr, b.x - 1.5, b.y - 1.5, b.w + 3, b.h + 3, radius + 1.5, kBezelDark);
  art::fill_rounded_rect(cr, b.x - 0.5, b.y - 0.5, b.w + 2, b.h + 2, radius + 0.5,
                         shade(kBezelLight, -20));
  art::fill_rounded_rect(cr, b.x - 1, b.y - 1, b.w + 1.5, b.h + 1.5, radius + 1, kBezelDark);
  art::fill_rounded_rect(cr, b.x, b.y, b.w, b.h, radius, colour);
}

// Glass with hard edges, so no pixel of it is lighter than kGlass.
void glass(cairo_t* cr, Box b, double radius) {
  recess(cr, {b.x - 1, b.y - 1, b.w + 2, b.h + 2}, radius + 1, kBezelDark);
  cairo_save(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  art::fill_rounded_rect(cr, b.x, b.y, b.w, b.h, radius, kGlass);
  cairo_restore(cr);
}

void display_unit(cairo_t* cr, Box du) {
  plate(cr, du, 12, kBezel);
  for (Point p : {Point{du.x + 7, du.y + 7}, Point{du.x + du.w - 7, du.y + 7},
                  Point{du.x + 7, du.y + du.h - 7}, Point{du.x + du.w - 7, du.y + du.h - 7}}) {
    screw(cr, p);
  }
  glass(cr,
        {du.x + kBezelWidth, du.y + kBezelWidth, du.w - 2 * kBezelWidth, du.h - 2 * kBezelWidth},
        5);
}

// A square push-button cap over a click area.
void button(cairo_t* cr, Box b, Rgb face = kButtonFace) {
  art::fill_rounded_rect(cr, b.x - 1, b.y - 1, b.w + 3, b.h + 3, 2.5, kBezelDark);
  art::fill_rounded_rect(cr, b.x, b.y, b.w, b.h, 2, kButtonRim);
  art::fill_rounded_rect(cr, b.x + 1.5, b.y + 1.5, b.w - 3, b.h - 3, 1.5, face);
}

void knob_grip(cairo_t* cr, Point c, double radius, int ridges, Rgb colour) {
  art::fill_circle(cr, {c.x + 1.5, c.y + 2.5}, radius + 1, kBezelDark);
  art::fill_circle_shaded(cr, c, radius, shade(colour, 40), shade(colour, -10));
  for (int i = 0; i < ridges; ++i) {
    art::tick(cr, c, i * 360.0 / ridges, radius - 3.5, radius - 0.5, 1.4, shade(colour, 60));
  }
  art::fill_circle_shaded(cr, c, radius - 4, shade(colour, 18), shade(colour, -4));
}

// The radio faceplate: gauge pixel (x, y) lands on origin + 2 (x, y).
void radio(cairo_t* cr, Point o) {
  auto at = [o](double x, double y) { return Point{o.x + kScale * x, o.y + kScale * y}; };
  auto box = [&](double x, double y, double w, double h) {
    Point p = at(x, y);
    return Box{p.x, p.y, kScale * w, kScale * h};
  };
  plate(cr, {o.x - 8, o.y - 8, 181 * kScale + 16, 144 * kScale + 22}, 8, kBezel);
  for (Point p : {Point{o.x - 2, o.y - 2}, Point{o.x + 181 * kScale + 2, o.y - 2},
                  Point{o.x - 2, o.y + 144 * kScale + 8},
                  Point{o.x + 181 * kScale + 2, o.y + 144 * kScale + 8}}) {
    screw(cr, p);
  }
  // Line selects at the left (around the white marks at x 1, 10 wide), the COM
  // and NAV buttons right of the screen, the on/off button at the top right.
  button(cr, box(-1, 25, 13, 13));    // COM (0,23,19,15), mark y 29
  button(cr, box(-1, 49, 13, 13));    // NAV (1,47,15,14), mark y 53
  button(cr, box(-1, 73.5, 13, 11));  // ADF (0,74,14,10), mark y 76
  button(cr, box(-1, 98, 13, 10.5));  // ATC (0,99,17,10), mark y 100
  button(cr, box(141, 25, 14, 13));   // COM button (138,23,21,15), mark at 143,29
  button(cr, box(141, 49, 14, 13));   // NAV button (137,46,23,18), mark at 143,53
  button(cr, box(151, 2, 14, 12));    // on/off (151,2,15,14), mark at 153,5
  art::text(cr, at(158, 20).x, at(158, 20).y, "PWR", art::Font::kSansBold, 11, kLegend,
            art::Align::kCentre);
  // The tuning knob: a large outer ring (far left and far right areas) round
  // a small inner knob (the four areas between them).
  // It reaches under the screen's rounded corner, which the glass then cuts.
  const Point knob = at(151, 126);
  knob_grip(cr, knob, 22 * kScale, 24, kKnob);
  knob_grip(cr, knob, 11 * kScale, 16, shade(kKnob, 6));
  art::line(cr, {knob.x, knob.y - 11 * kScale + 5}, {knob.x, knob.y - 4}, 2.0, kLegend);
  // The screen: x 23 to 130, y 8 to 128, the glass a pixel larger all round
  // so the cover's rounded corners lie on it.
  glass(cr, box(22, 7, 110, 123), 16);
}

// The position display's faceplate: screen x 26 to 153, y 14 to 154, the
// on/off button in the top-left corner (8,3,13,11).
void position_display(cairo_t* cr, Point o) {
  auto at = [o](double x, double y) { return Point{o.x + kScale * x, o.y + kScale * y}; };
  auto box = [&](double x, double y, double w, double h) {
    Point p = at(x, y);
    return Box{p.x, p.y, kScale * w, kScale * h};
  };
  plate(cr, {o.x - 8, o.y - 8, 178 * kScale + 16, 160 * kScale + 16}, 8, kBezel);
  for (Point p : {Point{o.x + 178 * kScale + 2, o.y - 2}, Point{o.x - 2, o.y + 160 * kScale + 2},
                  Point{o.x + 178 * kScale + 2, o.y + 160 * kScale + 2}}) {
    screw(cr, p);
  }
  glass(cr, box(25, 13, 130, 143), 18);
  button(cr, box(8.5, 3.5, 12, 10));
  art::text(cr, at(14.5, 23).x, at(14.5, 23).y, "PWR", art::Font::kSansBold, 11, kLegend,
            art::Align::kCentre);
}

// A round instrument in a square case with a bezel ring; a baro knob takes
// the lower-left screw's place when the instrument has one.
void instrument_case(cairo_t* cr, Point centre, double size, bool baro_knob = false) {
  const double half = size / 2 + 6;
  plate(cr, {centre.x - half, centre.y - half, 2 * half, 2 * half}, 14, kCase);
  for (double dx : {-half + 8, half - 8}) {
    for (double dy : {-half + 8, half - 8}) {
      if (!(baro_knob && dx < 0 && dy > 0)) screw(cr, {centre.x + dx, centre.y + dy});
    }
  }
  art::fill_circle(cr, centre, size / 2 + 1, kBezelDark);
  if (baro_knob) {
    // Under the baro down and up areas (gauge pixels 0 to 32, 164 to 187).
    const Point knob{centre.x - size / 2 + 15, centre.y - size / 2 + 177};
    knob_grip(cr, knob, 11, 16, kKnob);
  }
}

void glareshield(cairo_t* cr) {
  // The coaming, its rounded rim and the shadow it throws on the panel.
  fill_vertical(cr, {0, 188, kWidth, 16}, shade(kFace, -40), kFace);
  fill_vertical(cr, {0, 0, kWidth, 170}, shade(kGlareshield, -6), kGlareshield);
  fill_vertical(cr, {0, 170, kWidth, 18}, kGlareRim, shade(kGlareshield, -12));
  art::line(cr, {0, 170.5}, {kWidth, 170.5}, 1.0, shade(kGlareRim, 18));
  // The compass housing on the centre post.
  fill_vertical(cr, {700, 0, 40, 14}, kCase, shade(kCase, -8));
  art::fill_circle(cr, {720 + 1.5, 94 + 2.5}, 95, shade(kGlareshield, -14));
  art::fill_circle_shaded(cr, {720, 94}, 94, shade(kCase, 30), shade(kCase, -6));
  art::fill_circle(cr, {720, 94}, 90.5, kBezelDark);
  // The lamp plate and the caps of the two push buttons in front of the
  // captain (invisible click areas over them), and the electrical button's
  // recess.
  plate(cr, {108, 84, 84, 84}, 6, kCase);
  for (Point p : {Point{114, 90}, Point{186, 90}, Point{114, 162}, Point{186, 162}}) screw(cr, p);
  plate(cr, {198, 104, 110, 44}, 5, kCase);
  button(cr, {207, 116, 21, 20});  // push_button_1 at 206,115: box 1,1,21,20
  button(cr, {240, 115, 21, 21});  // push_button_2 at 240,115: box 0,0,21,21
  for (double x : {207.0, 240.0}) {
    art::line(cr, {x + 5, 126}, {x + 16, 126}, 1.5, shade(kLegend, -60));
  }
  recess(cr, {279, 116, 21, 21}, 2, kBezelDark);
}

void draw_panel(cairo_t* cr) {
  // Main panel and pedestal faces, with a groove between them.
  fill_vertical(cr, {0, 0, kWidth, 690}, shade(kFace, 6), shade(kFace, -4));
  fill_vertical(cr, {0, 690, kWidth, kHeight - 690.0}, kFaceLow, shade(kFaceLow, -10));
  art::line(cr, {0, 689.5}, {kWidth, 689.5}, 3.0, kBezelDark);
  art::line(cr, {0, 691.5}, {kWidth, 691.5}, 1.0, shade(kFaceLow, 20));
  glareshield(cr);
  for (const Box& du : kDisplayUnits) display_unit(cr, du);
  instrument_case(cr, {1235 + 85, 224 + 85}, 170);        // standby attitude
  instrument_case(cr, {1225 + 95, 414 + 95}, 190, true);  // standby combined instrument
  for (Point r : kRadios) radio(cr, r);
  position_display(cr, kPosition);
  // Pure black would be transparent: nothing of the panel may be.
  cairo_surface_t* target = cairo_get_target(cr);
  cairo_surface_flush(target);
  unsigned char* data = cairo_image_surface_get_data(target);
  const int stride = cairo_image_surface_get_stride(target);
  for (int y = 0; y < kHeight; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < kWidth; ++x) {
      if ((row[x] & 0xFFFFFFu) == 0) row[x] = 0xFF030303u;
    }
  }
  cairo_surface_mark_dirty(target);
}

}  // namespace

ART_BITMAP_24("panel_default", 0x100, kWidth, kHeight, draw_panel);
