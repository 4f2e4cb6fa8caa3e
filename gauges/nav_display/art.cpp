// Navigation display artwork: the heading rose and the pointers that turn over
// it (each 200 x 200 or 230 x 230 with its middle on the turning point), the
// pentagonal window they are seen through, the wind arrow and its window, and
// the screen-off cover. The display has no screen of its own: the background
// is transparent.
#include "artwork/art.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

using namespace art;

constexpr int kWidth = 156;
constexpr int kHeight = 200;

constexpr Rgb kCyan{0, 206, 206};
constexpr Rgb kYellow{229, 229, 57};
constexpr Rgb kGreen{0, 229, 0};
constexpr Rgb kRed{235, 30, 30};
constexpr Rgb kCoverGrey{10, 10, 10};

// Textures are drawn with their middle on the turning point.
constexpr Point kMiddle{100, 100};
// The vertical centre line of a 200-pixel texture: pixel column 100.
constexpr double kLine = 100.5;

void draw_nothing(cairo_t*) {}

void draw_cover(cairo_t* cr) { fill_rect_exact(cr, 0, 0, kWidth, kHeight, kCoverGrey); }

// Heading rose: outer circle of radius 80 with a mark every 5 degrees (longer
// every 10), the numerals every 30 degrees outside it, an inner ring of radius
// 40 and a small cross in the middle.
void draw_rose(cairo_t* cr) {
  stroke_circle(cr, kMiddle, 80, 1.0, kWhite);
  for (int deg = 0; deg < 360; deg += 5) {
    const bool long_mark = deg % 10 == 0;
    tick(cr, kMiddle, deg, long_mark ? 72 : 76, 80, 1.0, kWhite);
  }
  for (int deg = 0; deg < 360; deg += 30) {
    char numeral[4];
    std::snprintf(numeral, sizeof numeral, "%d", deg / 10);
    text_radial(cr, kMiddle, 86.5, deg, numeral, Font::kSans, 9, kWhite);
  }
  stroke_circle(cr, kMiddle, 40, 1.0, kWhite);
  line(cr, {kMiddle.x - 3, kMiddle.y}, {kMiddle.x + 3, kMiddle.y}, 1.0, kWhite);
  line(cr, {kMiddle.x, kMiddle.y - 3}, {kMiddle.x, kMiddle.y + 3}, 1.0, kWhite);
  clear_faint_pixels(cr, 40);
}

// The window of the arc: full width from row 46 to row 144, then narrowing by
// about 2.2 pixels a row on each side to x 72 to 82 on row 175.
void window_rows(cairo_t* cr) {
  for (int row = 46; row <= 175; ++row) {
    int left = 4;
    int right = 150;
    if (row > 144) {
      const double k = (row - 144) * 2.2;
      left = static_cast<int>(std::lround(4 + k));
      right = static_cast<int>(std::lround(150 - k));
    }
    fill_rect_exact(cr, left, row, right - left + 1, 1, kMaskWindow);
  }
}

void draw_arc_window(cairo_t* cr) { window_rows(cr); }

// The bearing pointer's window also carries the green heading index above the
// arc and the white aircraft symbol at the turning point.
void draw_arc_window_with_symbols(cairo_t* cr) {
  window_rows(cr);
  // U-shaped index, open at the top, centred on column 77, wide enough to
  // hold the three heading digits that the readout at x 72 writes into it.
  fill_rect_exact(cr, 68, 34, 2, 11, kGreen);
  fill_rect_exact(cr, 86, 34, 2, 11, kGreen);
  fill_rect_exact(cr, 68, 43, 20, 2, kGreen);
  // Aircraft, nose up, centred at (77.5, 145): a tapered fuselage with swept
  // wings and a tailplane, in whole pixels so that it stays exactly white.
  fill_rect_exact(cr, 77, 136, 1, 1, kWhite);   // nose
  fill_rect_exact(cr, 76, 137, 3, 17, kWhite);  // fuselage
  for (int i = 0; i < 4; ++i) {                 // wings, swept back
    fill_rect_exact(cr, 72 - 2 * i, 143 + i, 11 + 4 * i, 1, kWhite);
  }
  fill_rect_exact(cr, 73, 151, 9, 2, kWhite);  // tailplane
}

// Cyan deviation bar, 7 x 50 on the centre line, and two single marks across.
void draw_deviation_bar(cairo_t* cr) {
  fill_rect_exact(cr, 97, 76, 7, 50, kCyan);
  fill_rect_exact(cr, 93, 100, 1, 2, kCyan);
  fill_rect_exact(cr, 127, 100, 1, 2, kCyan);
}

// Red heading bug, 10 x 8, notched in the middle of its outer edge; centred
// on the texture it sits on the rose's outer circle.
void draw_heading_bug(cairo_t* cr) {
  fill_polygon(cr, {{110, 30}, {113, 30}, {115, 33.5}, {117, 30}, {120, 30}, {120, 38}, {110, 38}},
               kRed);
  clear_faint_pixels(cr, 40);
}

// Cyan course pointer: arrow head and shaft above the deviation bar's gap,
// the tail below it, and the four deviation dots across the middle.
void draw_course_pointer(cairo_t* cr) {
  fill_polygon(cr, {{kLine, 21}, {kLine + 5, 31}, {kLine - 5, 31}}, kCyan);
  fill_rect_exact(cr, 99, 31, 3, 44, kCyan);
  fill_rect_exact(cr, 99, 125, 3, 48, kCyan);
  for (double x : {76.5, 90.5, 110.5, 124.5}) {
    stroke_circle(cr, {x, 100.5}, 2.2, 1.0, kWhite);
  }
  clear_faint_pixels(cr, 40);
}

// Yellow bearing pointer drawn with two lines: head rows 21 to 74, an
// arrowhead pointing at the station; tail rows 122 to 171, open at the back
// with a notch cut into it, so that the two ends are told apart at a glance.
void draw_bearing_pointer(cairo_t* cr) {
  stroke_polygon(cr,
                 {{kLine - 3, 74},
                  {kLine - 3, 30},
                  {kLine - 7, 30},
                  {kLine, 21.5},
                  {kLine + 7, 30},
                  {kLine + 3, 30},
                  {kLine + 3, 74}},
                 1.0, kYellow, false);
  stroke_polygon(cr,
                 {{kLine - 3, 122},
                  {kLine - 3, 162},
                  {kLine - 7, 171},
                  {kLine, 164},
                  {kLine + 7, 171},
                  {kLine + 3, 162},
                  {kLine + 3, 122}},
                 1.0, kYellow, false);
  clear_faint_pixels(cr, 40);
}

// White wind arrow: a line down column 8 with its barbed head at the lower end
// (the wind blows from the top).
void draw_wind_arrow(cairo_t* cr) {
  fill_rect_exact(cr, 8, 1, 1, 15, kWhite);
  line(cr, {8.5, 15.5}, {4.5, 11}, 1.2, kWhite);
  line(cr, {8.5, 15.5}, {12.5, 11}, 1.2, kWhite);
  clear_faint_pixels(cr, 40);
}

void draw_wind_window(cairo_t* cr) { fill_rect_exact(cr, 0, 0, 22, 36, kMaskWindow); }

}  // namespace

ART_BITMAP("nav_display", 0x100, kWidth, kHeight, draw_nothing);
ART_BITMAP_KEYS("nav_display", 0x1200, kWidth, kHeight, draw_cover, kCoverGrey);
ART_BITMAP("nav_display", 0x1400, 200, 200, draw_rose);
ART_BITMAP("nav_display", 0x1401, 153, 178, draw_arc_window);
ART_BITMAP("nav_display", 0x1600, 200, 200, draw_deviation_bar);
ART_BITMAP("nav_display", 0x1601, 153, 178, draw_arc_window);
ART_BITMAP("nav_display", 0x1800, 230, 230, draw_heading_bug);
ART_BITMAP("nav_display", 0x1801, 153, 178, draw_arc_window);
ART_BITMAP("nav_display", 0x2000, 200, 200, draw_course_pointer);
ART_BITMAP("nav_display", 0x2001, 153, 178, draw_arc_window);
ART_BITMAP("nav_display", 0x2200, 200, 200, draw_bearing_pointer);
ART_BITMAP_KEYS("nav_display", 0x2201, 153, 178, draw_arc_window_with_symbols, kGreen, kWhite);
ART_BITMAP("nav_display", 0x2400, 17, 17, draw_wind_arrow);
ART_BITMAP("nav_display", 0x2401, 22, 36, draw_wind_window);
