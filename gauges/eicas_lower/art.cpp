// Lower EICAS artwork: the near-black screen with the trim scales, the cabin
// column captions, the EGT dial arcs and the fixed brake temperature block; the
// EGT and trim needles, the stabiliser trim pointer and the screen-off overlay.
// Dial centres and end angles follow the needle pivots and calibration points
// of the gauge.
#include "artwork/art.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace {

using art::Align;
using art::Font;
using art::Point;
using art::Rgb;

constexpr int kWidth = 181;
constexpr int kHeight = 226;

constexpr Rgb kScreen{0, 2, 1};
constexpr Rgb kOverlay{11, 13, 12};
constexpr Rgb kDialGreen{0, 228, 0};
constexpr Rgb kNeedleGreen{0, 255, 0};
constexpr Rgb kScaleGreen{0, 220, 0};
constexpr Rgb kRedMark{255, 0, 0};
constexpr Rgb kLabel{235, 235, 235};

constexpr double kLabelSize = 9.0;

// Needle pivots (gauge pixels) and the calibration ends they sweep between.
constexpr Point kLeftEgtPivot{26, 168};
constexpr Point kLeftEgtLow{45, 168};
constexpr Point kLeftEgtHigh{10, 158};
constexpr Point kRightEgtPivot{74, 170};
constexpr Point kRightEgtLow{93, 170};
constexpr Point kRightEgtHigh{57, 161};
constexpr Point kAileronPivot{120, 45};
constexpr Point kAileronLeftWing{129, 27};   // -0.17
constexpr Point kAileronCentre{140, 46};     // 0
constexpr Point kAileronRightWing{129, 58};  // 0.17
constexpr Point kRudderPivot{140, 91};
constexpr Point kRudderRight{157, 100};   // -0.17, NR
constexpr Point kRudderCentre{140, 110};  // 0
constexpr Point kRudderLeft{126, 101};    // 0.17, NL

// The stabiliser pointer: its tip stands at y = 35 + 6 at trim 0 and moves
// 11 pixels for 28 units of trim.
constexpr double kStabScaleX = 150.5;
constexpr double kStabZeroY = 41.5;
constexpr double kStabHalfRange = 11.0;

// The transparent window round the two EGT dials.
constexpr int kEgtWindowX = 2;
constexpr int kEgtWindowY = 144;
constexpr int kEgtWindowW = 96;
constexpr int kEgtWindowH = 52;

Point centre_of(Point pixel) { return {pixel.x + 0.5, pixel.y + 0.5}; }

// Dial angle (degrees clockwise from up) from a pivot pixel towards a pixel.
double dial_towards(Point pivot, Point target) {
  const double a = std::atan2(target.x - pivot.x, pivot.y - target.y) * 180.0 / std::numbers::pi;
  return a < 0.0 ? a + 360.0 : a;
}

void arc(cairo_t* cr, Point c, double radius, double from_dial, double to_dial, double width,
         Rgb colour) {
  cairo_new_path(cr);
  cairo_arc(cr, c.x, c.y, radius, art::rad(from_dial), art::rad(to_dial));
  cairo_set_line_width(cr, width);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
  art::set_colour(cr, colour);
  cairo_stroke(cr);
}

void label(cairo_t* cr, double centre_x, double baseline, const char* s) {
  art::text(cr, centre_x, baseline, s, Font::kSans, kLabelSize, kLabel, Align::kCentre);
}
void label_right(cairo_t* cr, double right_x, double baseline, const char* s) {
  art::text(cr, right_x, baseline, s, Font::kSans, kLabelSize, kLabel, Align::kRight);
}

// Inside the EGT window, anti-aliasing leaves very dark fringe pixels round the
// arcs. The host draws every pixel that is not pure black, so they would show
// as specks over the panel: fold them into black there.
bool in_egt_window(int x, int y) {
  return x >= kEgtWindowX && x < kEgtWindowX + kEgtWindowW && y >= kEgtWindowY &&
         y < kEgtWindowY + kEgtWindowH;
}

void clear_faint_pixels_in_window(cairo_t* cr, int limit) {
  cairo_surface_t* s = cairo_get_target(cr);
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  if (data == nullptr) {
    return;
  }
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < kHeight; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < kWidth; ++x) {
      const std::uint32_t p = row[x];
      const int r = (p >> 16) & 0xFF;
      const int g = (p >> 8) & 0xFF;
      const int b = p & 0xFF;
      if (in_egt_window(x, y) && std::max({r, g, b}) < limit) {
        row[x] = p & 0xFF000000u;
      }
    }
  }
  cairo_surface_mark_dirty(s);
}

// An EGT dial: green from three o'clock clockwise round the bottom to the top
// of the scale at the upper left, closed by a red mark.
void egt_dial(cairo_t* cr, Point pivot, Point low, Point high) {
  constexpr double kRadius = 18.0;
  const Point c = centre_of(pivot);
  const double start = dial_towards(pivot, low);
  const double end = dial_towards(pivot, high);
  arc(cr, c, kRadius, start, end, 1.6, kDialGreen);
  art::tick(cr, c, start, kRadius - 3.0, kRadius + 0.8, 1.0, kDialGreen);
  art::tick(cr, c, end + 1.5, kRadius - 4.0, kRadius + 1.5, 2.2, kRedMark);
}

// Ticks at both ends, the middle and the two quarters of a trim arc.
void trim_ticks(cairo_t* cr, Point c, double from, double middle, double to, double radius) {
  for (double a : {from, (from + middle) / 2.0, middle, (middle + to) / 2.0, to}) {
    const double length = a == middle ? 4.0 : 2.5;
    art::tick(cr, c, a, radius - 0.5, radius + length, 1.0, kScaleGreen);
  }
}

void draw_trims(cairo_t* cr) {
  label(cr, 140.0, 9.0, "-TRIM-");

  // AIL: the needle's front sweeps the right arc, its tail the left one.
  const Point ail = centre_of(kAileronPivot);
  const double ail_from = dial_towards(kAileronPivot, kAileronLeftWing);
  const double ail_mid = dial_towards(kAileronPivot, kAileronCentre);
  const double ail_to = dial_towards(kAileronPivot, kAileronRightWing);
  label(cr, 120.5, 21.0, "AIL");
  arc(cr, ail, 16.0, ail_from, ail_to, 1.2, kScaleGreen);
  trim_ticks(cr, ail, ail_from, ail_mid, ail_to, 16.0);
  arc(cr, ail, 20.0, ail_from + 180.0, ail_to + 180.0, 1.2, kScaleGreen);
  trim_ticks(cr, ail, ail_from + 180.0, ail_mid + 180.0, ail_to + 180.0, 20.0);
  label(cr, 106.0, 73.0, "LWD");
  label(cr, 136.0, 73.0, "RWD");

  // STAB: a vertical scale left of the pointer, nose up at the top.
  label(cr, 161.0, 21.0, "STAB");
  const double top = kStabZeroY - kStabHalfRange;
  const double bottom = kStabZeroY + kStabHalfRange;
  art::line(cr, {kStabScaleX, top}, {kStabScaleX, bottom}, 1.0, kScaleGreen);
  for (int i = -2; i <= 2; ++i) {
    const double y = kStabZeroY + i * kStabHalfRange / 2.0;
    const double length = i == 0 ? 5.0 : 3.0;
    art::line(cr, {kStabScaleX - length, y}, {kStabScaleX, y}, 1.0, kScaleGreen);
  }
  // NU just above the top tick and ND just below the bottom one, clear of the
  // right aileron arc on their left and of the pointer's travel on their right.
  label_right(cr, 149.0, top - 1.5, "NU");
  label_right(cr, 149.0, bottom + 8.0, "ND");

  // RUDDER: an arc below the pivot from NR on the right to NL on the left.
  const Point rud = centre_of(kRudderPivot);
  const double rud_from = dial_towards(kRudderPivot, kRudderRight);
  const double rud_mid = dial_towards(kRudderPivot, kRudderCentre);
  const double rud_to = dial_towards(kRudderPivot, kRudderLeft);
  label(cr, 140.5, 84.0, "RUDDER");
  arc(cr, rud, 18.0, rud_from, rud_to, 1.2, kScaleGreen);
  trim_ticks(cr, rud, rud_from, rud_mid, rud_to, 18.0);
  label(cr, 121.0, 111.0, "NL");
  label(cr, 161.0, 110.0, "NR");
}

// Captions of the cabin column, right-aligned against the readouts at x = 146;
// each sits on the baseline the host gives a 14-pixel box.
void draw_cabin_column(cairo_t* cr) {
  constexpr double kRight = 143.0;
  label_right(cr, kRight, 126.0, "OXY");
  label_right(cr, kRight, 139.0, "C TEMP");
  label_right(cr, kRight, 153.0, "C ALT");
  label_right(cr, kRight, 167.0, "RATE");
  // The longest caption in the narrow face, clear of the EGT dials.
  art::text(cr, kRight, 181.0, "LDG ELEV", Font::kNarrow, kLabelSize, kLabel, Align::kRight);
}

// Four boxes with fixed temperatures under their heading.
void draw_brake_temp(cairo_t* cr) {
  label(cr, 145.0, 197.0, "BRAKE TEMP");
  const char* values[] = {"01", "01", "02", "02"};
  for (int i = 0; i < 4; ++i) {
    const double x = 113.0 + i * 17.0;
    art::stroke_rect(cr, x + 0.5, 201.5, 14.0, 11.0, 1.0, kScaleGreen);
    art::text_centred(cr, {x + 7.5, 207.0}, values[i], Font::kNarrowBold, 8.0, kScaleGreen);
  }
}

void draw_artwork(cairo_t* cr) {
  // The screen: opaque near-black with rounded corners, hard-edged so the
  // corners stay pure black.
  cairo_save(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  art::fill_rounded_rect(cr, 0, 0, kWidth, kHeight, 8.0, kScreen);
  // The window round the EGT dials and the two small patches beside the trim
  // pivots let the panel show through.
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  art::fill_rounded_rect(cr, kEgtWindowX, kEgtWindowY, kEgtWindowW, kEgtWindowH, 6.0,
                         art::kTransparent);
  art::fill_rect(cr, kAileronPivot.x - 5, kAileronPivot.y - 1, 3, 3, art::kTransparent);
  art::fill_rect(cr, kRudderPivot.x - 1, kRudderPivot.y - 5, 3, 3, art::kTransparent);
  cairo_restore(cr);

  draw_trims(cr);
  draw_cabin_column(cr);
  draw_brake_temp(cr);

  egt_dial(cr, kLeftEgtPivot, kLeftEgtLow, kLeftEgtHigh);
  egt_dial(cr, kRightEgtPivot, kRightEgtLow, kRightEgtHigh);
  label(cr, 50.5, 194.0, "EGT");  // under the gap between the dials
  clear_faint_pixels_in_window(cr, 24);
}

// Needle 0x1200: a one-pixel line along the middle row; the rows above and
// below stay transparent.
void draw_line_needle(cairo_t* cr) { art::fill_rect_exact(cr, 0, 1, 17, 1, kDialGreen); }

// Needle 0x1400: a line through the aileron pivot with a white mark; the rows
// above and below are near-black so the needle covers the scale behind it.
void draw_aileron_needle(cairo_t* cr) {
  art::fill_rect_exact(cr, 0, 0, 34, 3, kScreen);
  art::fill_rect_exact(cr, 0, 1, 34, 1, kNeedleGreen);
  art::fill_rect_exact(cr, 17, 1, 1, 1, art::kWhite);
}

// Pointer 0x1300, 26 x 13: the outline of a tag pointing left at (4, 6) with a
// stub from the point to the left edge.
void draw_trim_pointer(cairo_t* cr) {
  cairo_save(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  art::stroke_polygon(cr, {{4.5, 6.5}, {10.5, 0.5}, {25.5, 0.5}, {25.5, 12.5}, {10.5, 12.5}}, 1.0,
                      kScaleGreen);
  art::line(cr, {0.0, 6.5}, {4.5, 6.5}, 1.0, kScaleGreen);
  cairo_restore(cr);
}

void draw_nothing(cairo_t*) {}

// The screen-off overlay: near-black over the whole gauge.
void draw_overlay(cairo_t* cr) { art::fill_rect_exact(cr, 0, 0, kWidth, kHeight, kOverlay); }

}  // namespace

ART_BITMAP("eicas_lower", 0x100, kWidth, kHeight, draw_nothing);
ART_BITMAP_KEYS("eicas_lower", 0x1100, kWidth, kHeight, draw_artwork, kScreen);
ART_BITMAP_KEYS("eicas_lower", 0x1200, 17, 3, draw_line_needle, kDialGreen);
ART_BITMAP_KEYS("eicas_lower", 0x1300, 26, 13, draw_trim_pointer, kScaleGreen);
ART_BITMAP_KEYS("eicas_lower", 0x1400, 34, 3, draw_aileron_needle, kScreen, kNeedleGreen);
ART_BITMAP_KEYS("eicas_lower", 0x1700, kWidth, kHeight, draw_overlay, kOverlay);
