// Upper EICAS artwork: the dial arcs, labels and needles of the engine half,
// the gear and slats/flaps frames of the status column, and the screen-off
// overlay. Everything is drawn on transparent black; the display has no screen
// of its own. Dial centres and end angles follow the needle pivots and
// calibration points of the gauge.
#include "artwork/art.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>

namespace {

using art::Align;
using art::Font;
using art::Point;
using art::Rgb;

constexpr int kWidth = 168;
constexpr int kHeight = 220;

constexpr Rgb kArcGreen{0, 220, 0};
constexpr Rgb kArcRed{255, 0, 0};
constexpr Rgb kArcYellow{255, 230, 0};
constexpr Rgb kLabel{235, 235, 235};
constexpr Rgb kNeedleGreen{40, 255, 40};
constexpr Rgb kNeedleRed{255, 30, 30};
constexpr Rgb kBoxYellow{255, 230, 0};
constexpr Rgb kBoxRed{255, 20, 20};
constexpr Rgb kBoxGreen{0, 230, 0};
constexpr Rgb kMarkWhite{235, 235, 235};
constexpr Rgb kBarGreen{0, 220, 0};

constexpr double kLabelSize = 9.0;
constexpr Font kLabelFont = Font::kNarrow;

// Anti-aliasing leaves a fringe of very dark pixels around the strokes. The
// host draws every pixel that is not pure black, so a faint fringe would show
// as dark specks over the panel: fold it into black.
void clear_faint_pixels(cairo_t* cr, int limit) {
  cairo_surface_t* s = cairo_get_target(cr);
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  if (data == nullptr) {
    return;
  }
  const int w = cairo_image_surface_get_width(s);
  const int h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = row[x];
      const int r = (p >> 16) & 0xFF;
      const int g = (p >> 8) & 0xFF;
      const int b = p & 0xFF;
      if (std::max({r, g, b}) < limit) {
        row[x] = p & 0xFF000000u;
      }
    }
  }
  cairo_surface_mark_dirty(s);
}

// Centre of a needle pivot pixel.
Point pivot(int x, int y) { return {x + 0.5, y + 0.5}; }

void arc(cairo_t* cr, Point c, double radius, double from_dial, double to_dial, double width,
         Rgb colour) {
  cairo_new_path(cr);
  cairo_arc(cr, c.x, c.y, radius, art::rad(from_dial), art::rad(to_dial));
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  art::set_colour(cr, colour);
  cairo_stroke(cr);
}

// An engine dial: green from three o'clock clockwise round the bottom to the
// end of the scale at the upper left, closed by a short red mark.
void engine_dial(cairo_t* cr, Point c, double end_dial) {
  constexpr double kRadius = 18.5;
  arc(cr, c, kRadius, 90.0, end_dial, 1.6, kArcGreen);
  art::tick(cr, c, end_dial + 2.0, kRadius - 4.0, kRadius + 1.5, 2.2, kArcRed);
  // A small zero mark at three o'clock.
  art::tick(cr, c, 90.0, kRadius - 3.0, kRadius + 0.8, 1.0, kArcGreen);
}

// A FAN dial, open to the right: red at the low end, green, yellow at the top.
void fan_dial(cairo_t* cr, Point c, double zero_dial, double top_dial) {
  constexpr double kRadius = 19.0;
  const double red_end = zero_dial + 14.0;
  const double yellow_start = top_dial - 14.0;
  arc(cr, c, kRadius, zero_dial, red_end, 2.0, kArcRed);
  arc(cr, c, kRadius, red_end, yellow_start, 2.0, kArcGreen);
  arc(cr, c, kRadius, yellow_start, top_dial, 2.0, kArcYellow);
}

// Captions in a narrow face: the gaps between the readouts are tight.
void label(cairo_t* cr, double centre_x, double baseline, const char* s) {
  art::text(cr, centre_x, baseline, s, kLabelFont, kLabelSize, kLabel, Align::kCentre);
}
void label_left(cairo_t* cr, double x, double baseline, const char* s) {
  art::text(cr, x, baseline, s, kLabelFont, kLabelSize, kLabel, Align::kLeft);
}

void draw_artwork(cairo_t* cr) {
  // Engine dials; the scale ends where the needles stand at N1 114, ITT 900
  // and N2 110.
  engine_dial(cr, pivot(24, 29), 313.0);
  engine_dial(cr, pivot(66, 30), 317.0);
  engine_dial(cr, pivot(23, 71), 297.0);
  engine_dial(cr, pivot(65, 71), 294.0);
  engine_dial(cr, pivot(21, 113), 322.0);
  engine_dial(cr, pivot(65, 113), 315.0);
  label(cr, 45.0, 51.0, "N1");
  label(cr, 44.0, 93.0, "ITT");
  label(cr, 43.0, 135.0, "N2");

  // Centre column captions, one per readout row.
  label(cr, 44.0, 148.0, "FF (PPH)");
  label(cr, 44.0, 158.0, "OIL TEMP");
  label(cr, 44.0, 169.0, "OIL PRESS");

  // FAN dials with the letters between them.
  fan_dial(cr, pivot(32, 193), 208.0, 317.0);
  fan_dial(cr, pivot(77, 193), 205.0, 319.0);
  const char* fan[] = {"F", "A", "N", "%"};
  for (int i = 0; i < 4; ++i) {
    art::text(cr, 53.0, 186.0 + 8.0 * i, fan[i], Font::kSans, kLabelSize, kLabel, Align::kCentre);
  }

  // Status column captions.
  label_left(cr, 93.0, 130.0, "GEAR");
  label_left(cr, 94.0, 157.0, "SLATS/FLAPS");
  label_left(cr, 94.0, 182.0, "FUEL QTY (LBS)");
  label(cr, 130.0, 194.0, "0");
  // Ends clear of the total readout's box at x 136.
  label_left(cr, 88.0, 205.0, "TOTAL FUEL");

  clear_faint_pixels(cr, 24);
}

// Needle 0x1100: green arrow, 17 x 6, pivot at (1, 5), tip at the right end.
// Its lower edge runs along the pivot row so that it points where the pivot
// line points.
void draw_arrow_needle(cairo_t* cr) {
  art::fill_polygon(cr, {{0, 4}, {11, 4}, {11, 1.5}, {17, 5.5}, {11, 6}, {0, 6}}, kNeedleGreen);
  clear_faint_pixels(cr, 40);
}

// Needle 0x1200: red bar, 19 x 3.
void draw_bar_needle(cairo_t* cr) { art::fill_rect_exact(cr, 0, 0, 19, 3, kNeedleRed); }

// Gear frames, 67 x 14: three boxes of 21 pixels with 2-pixel gaps.
void gear_boxes(cairo_t* cr, Rgb colour, const char* text) {
  for (int i = 0; i < 3; ++i) {
    const double x = i * 23.0;
    art::stroke_rect(cr, x + 0.5, 0.5, 20.0, 13.0, 1.0, colour);
    art::text_centred(cr, {x + 10.5, 7.0}, text, Font::kSansBold, 9.0, colour);
  }
  clear_faint_pixels(cr, 30);
}
void draw_gear_up(cairo_t* cr) { gear_boxes(cr, kBoxYellow, "UP"); }
void draw_gear_transit(cairo_t* cr) { gear_boxes(cr, kBoxRed, "UP"); }
void draw_gear_down(cairo_t* cr) { gear_boxes(cr, kBoxGreen, "DN"); }

// Slats/flaps frames, 67 x 12: five marks 16 pixels apart; frame k carries a
// green bar from the first mark to mark k + 1.
template <int Frame>
void draw_slats_flaps(cairo_t* cr) {
  constexpr int kMarkX[] = {0, 16, 32, 48, 64};
  if (Frame > 0) {
    art::fill_rect_exact(cr, kMarkX[0], 3, kMarkX[Frame] + 3 - kMarkX[0], 6, kBarGreen);
  }
  for (int x : kMarkX) {
    art::fill_rect_exact(cr, x, 0, 3, 12, kMarkWhite);
  }
}

void draw_nothing(cairo_t*) {}

// The screen-off overlay: near-black over the whole gauge.
void draw_overlay(cairo_t* cr) {
  art::fill_rect_exact(cr, 0, 0, kWidth, kHeight, art::kCoverBlack);
}

}  // namespace

ART_BITMAP("eicas_upper", 0x100, kWidth, kHeight, draw_nothing);
ART_BITMAP("eicas_upper", 0x1100, 17, 6, draw_arrow_needle);
ART_BITMAP("eicas_upper", 0x1200, 19, 3, draw_bar_needle);
ART_BITMAP("eicas_upper", 0x1300, 67, 14, draw_gear_up);
ART_BITMAP("eicas_upper", 0x1301, 67, 14, draw_gear_transit);
ART_BITMAP("eicas_upper", 0x1302, 67, 14, draw_gear_down);
ART_BITMAP("eicas_upper", 0x1400, 67, 12, draw_slats_flaps<0>);
ART_BITMAP("eicas_upper", 0x1401, 67, 12, draw_slats_flaps<1>);
ART_BITMAP("eicas_upper", 0x1402, 67, 12, draw_slats_flaps<2>);
ART_BITMAP("eicas_upper", 0x1403, 67, 12, draw_slats_flaps<3>);
ART_BITMAP("eicas_upper", 0x1404, 67, 12, draw_slats_flaps<4>);
ART_BITMAP("eicas_upper", 0x1600, kWidth, kHeight, draw_artwork);
ART_BITMAP_KEYS("eicas_upper", 0x1800, kWidth, kHeight, draw_overlay, art::kCoverBlack);
