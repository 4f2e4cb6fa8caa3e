// Primary flight display artwork. The screen has no fill of its own (the
// background is pure black); each instrument brings its own dark tape or
// picture. Marks on strips and drums are placed where the host's moving-image
// rule puts them under the window's reference line: a value v between the
// element's min and max shows image row
//   reference + (v - min) / (max - min) * (image height - window height).
#include "artwork/art.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <numbers>

namespace {

using art::Align;
using art::Font;
using art::Point;
using art::Rgb;

constexpr int kWidth = 331;
constexpr int kHeight = 396;

constexpr Rgb kSkyTop{12, 70, 170};
constexpr Rgb kSkyHorizon{70, 150, 235};
constexpr Rgb kGroundHorizon{150, 95, 40};
constexpr Rgb kGroundBottom{85, 50, 18};
constexpr Rgb kWhite{240, 240, 240};
constexpr Rgb kYellow{255, 230, 0};
constexpr Rgb kMagenta{255, 40, 255};
constexpr Rgb kGreen{40, 235, 40};
constexpr Rgb kRed{235, 30, 30};
constexpr Rgb kTape{52, 56, 64};
constexpr Rgb kSymbolFill{20, 20, 20};  // looks black, still covers
constexpr Rgb kCoverBlack{10, 10, 10};
constexpr Rgb kGlass{6, 7, 8};  // the attitude area around its window

// Attitude centre and heading-card centre in gauge pixels (pixel corners).
constexpr Point kAttitude{153.5, 137.5};
constexpr Point kCard{153.0, 345.0};

// The pixel buffer of the canvas, for masks and clean-up.
struct Pixels {
  explicit Pixels(cairo_t* cr) : surface(cairo_get_target(cr)) {
    cairo_surface_flush(surface);
    data = cairo_image_surface_get_data(surface);
    width = cairo_image_surface_get_width(surface);
    height = cairo_image_surface_get_height(surface);
    stride = cairo_image_surface_get_stride(surface);
  }
  ~Pixels() { cairo_surface_mark_dirty(surface); }
  Pixels(const Pixels&) = delete;
  Pixels& operator=(const Pixels&) = delete;

  std::uint32_t& at(int x, int y) {
    return reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride)[x];
  }

  cairo_surface_t* surface;
  unsigned char* data;
  int width;
  int height;
  int stride;
};

// Anti-aliasing leaves a fringe of very dark pixels around strokes drawn on
// black; the host would draw them as dark specks. Fold them into black.
void clear_faint_pixels(cairo_t* cr, int limit) {
  Pixels px(cr);
  if (px.data == nullptr) return;
  for (int y = 0; y < px.height; ++y) {
    for (int x = 0; x < px.width; ++x) {
      std::uint32_t& p = px.at(x, y);
      const int r = (p >> 16) & 0xFF;
      const int g = (p >> 8) & 0xFF;
      const int b = p & 0xFF;
      if (std::max({r, g, b}) < limit) p &= 0xFF000000u;
    }
  }
}

// A mask: the artwork drawn so far stays on top; every pixel of the window
// region that is still pure black becomes the window colour RGB 1, 1, 1.
template <typename Region>
void open_window(cairo_t* cr, Region inside) {
  clear_faint_pixels(cr, 24);
  Pixels px(cr);
  if (px.data == nullptr) return;
  for (int y = 0; y < px.height; ++y) {
    for (int x = 0; x < px.width; ++x) {
      std::uint32_t& p = px.at(x, y);
      if ((p & 0xFFFFFFu) == 0 && inside(x, y)) p = 0xFF010101u;
    }
  }
}

// As open_window, where the region is covered by `glass`: glass pixels (and
// pure black ones) inside the region become the window; other artwork stays.
template <typename Region>
void open_glass_window(cairo_t* cr, Region inside, Rgb glass) {
  clear_faint_pixels(cr, 6);
  Pixels px(cr);
  if (px.data == nullptr) return;
  const std::uint32_t glass_pixel = 0xFF000000u | glass.packed();
  for (int y = 0; y < px.height; ++y) {
    for (int x = 0; x < px.width; ++x) {
      std::uint32_t& p = px.at(x, y);
      if (!inside(x, y)) continue;
      if ((p & 0xFFFFFFu) == 0 || p == glass_pixel) p = 0xFF010101u;
    }
  }
}

void draw_nothing(cairo_t*) {}

// Attitude ----------------------------------------------------------------------

// The sphere texture is drawn at 0.65 of its size and moved 2.675 gauge pixels
// per unit of pitch, so one unit is 2.675 / 0.65 texture pixels.
constexpr double kSphereSize = 300.0;
constexpr double kPitchPixels = 2.675 / 0.65;

void vertical_gradient(cairo_t* cr, double y0, double y1, Rgb top, Rgb bottom) {
  cairo_pattern_t* g = cairo_pattern_create_linear(0, y0, 0, y1);
  cairo_pattern_add_color_stop_rgb(g, 0, top.r / 255.0, top.g / 255.0, top.b / 255.0);
  cairo_pattern_add_color_stop_rgb(g, 1, bottom.r / 255.0, bottom.g / 255.0, bottom.b / 255.0);
  cairo_new_path(cr);
  cairo_rectangle(cr, 0, y0, kSphereSize, y1 - y0);
  cairo_set_source(cr, g);
  cairo_fill(cr);
  cairo_pattern_destroy(g);
}

// Sky over ground with the pitch ladder: a line every 2.5 units, numbered
// every 10. The 24-bit bitmap of the module: the shading needs the colours.
void draw_sphere(cairo_t* cr) {
  const double mid = kSphereSize / 2;
  vertical_gradient(cr, 0, mid, kSkyTop, kSkyHorizon);
  vertical_gradient(cr, mid, kSphereSize, kGroundHorizon, kGroundBottom);
  art::line(cr, {0, mid}, {kSphereSize, mid}, 2.0, kWhite);
  for (int step = -14; step <= 14; ++step) {
    if (step == 0) continue;
    const double pitch = step * 2.5;
    const double y = mid - pitch * kPitchPixels;
    const bool ten = step % 4 == 0;
    const bool five = step % 2 == 0;
    const double half = ten ? 34 : five ? 18 : 8;
    art::line(cr, {mid - half, y}, {mid + half, y}, 2.0, kWhite);
    if (ten) {
      char label[16];
      std::snprintf(label, sizeof label, "%d", std::abs(static_cast<int>(pitch)));
      art::text_centred(cr, {mid - half - 14, y}, label, Font::kSansBold, 15, kWhite);
      art::text_centred(cr, {mid + half + 14, y}, label, Font::kSansBold, 15, kWhite);
    }
  }
}

// The sphere's window: the part of the attitude area that the texture covers
// at every attitude the display has to show, pitch within +-20 and bank within
// +-45. The texture is 300 x 0.65 = 195 pixels square and moves 2.675 pixels
// per unit of pitch along its own vertical, so at most 53.5 pixels: a point
// stays covered while, turned into the texture's axes at every bank up to 45,
// it lies within 97.5 - 53.5 = 44 pixels of the centre line vertically and
// 97.5 pixels horizontally (less a pixel for the filtered edge). That is a
// disc of radius 43 for the directions within 45 degrees of the vertical and
// the lines |x| + |y| = 43 * sqrt 2 beside it; the sides are cut straight at
// +-57 so that the corners do not end in points.
constexpr double kCover = 43.0;
constexpr double kWindowSide = 57.0;
bool in_attitude_window(int x, int y) {
  const double dx = std::fabs(x + 0.5 - kAttitude.x);
  const double dy = std::fabs(y + 0.5 - kAttitude.y);
  const bool steep = dx <= dy;
  const bool covered =
      steep ? dx * dx + dy * dy <= kCover * kCover : dx + dy <= kCover * std::numbers::sqrt2;
  return covered && dx <= kWindowSide;
}

// Around the window, the attitude area is dark glass: near-black artwork over
// the part of the sphere's mask that the texture does not always reach, so
// that the panel never shows through between the window and the bank scale.
// It stays clear of the scale overlay at gauge column 239 and of the heading
// arc below.
void attitude_glass(cairo_t* cr) {
  art::fill_rounded_rect(cr, kAttitude.x - 84, kAttitude.y - 90, 168, 176, 10, kGlass);
}

// The bank scale (pointer tips reach radius 72) outside the window, the side
// reference marks and the aircraft symbol, over the sphere.
void draw_attitude_window(cairo_t* cr) {
  attitude_glass(cr);
  for (int bank : {10, 20, 30, 45, 60}) {
    const bool long_mark = bank == 30 || bank == 60;
    for (int side : {-1, 1}) {
      art::tick(cr, kAttitude, side * bank, 75, long_mark ? 86 : 81, 2.0, kWhite);
    }
  }
  const Point top = art::polar(kAttitude, 74, 0);
  art::fill_polygon(cr, {{top.x, top.y}, {top.x - 6, top.y - 9}, {top.x + 6, top.y - 9}}, kWhite);
  // Reference marks at the window's sides, pointing in at the horizon.
  for (int side : {-1, 1}) {
    const double x0 = kAttitude.x + side * 72;
    const double x1 = kAttitude.x + side * 60;
    art::fill_polygon(cr, {{x0, kAttitude.y - 4}, {x1, kAttitude.y}, {x0, kAttitude.y + 4}},
                      kYellow);
  }
  // Aircraft symbol: two L-shaped wings and a centre square, outlined.
  for (int side : {-1, 1}) {
    const double outer = kAttitude.x + side * 46;
    const double inner = kAttitude.x + side * 16;
    const double x0 = std::min(outer, inner);
    const double leg = side < 0 ? inner - 4 : inner;
    art::fill_rect(cr, x0 - 1, kAttitude.y - 3, 32, 6, kSymbolFill);
    art::fill_rect(cr, leg - 1, kAttitude.y - 3, 6, 13, kSymbolFill);
    art::fill_rect(cr, x0, kAttitude.y - 2, 30, 4, kYellow);
    art::fill_rect(cr, leg, kAttitude.y - 2, 4, 11, kYellow);
  }
  art::fill_rect(cr, kAttitude.x - 3, kAttitude.y - 3, 6, 6, kSymbolFill);
  art::fill_rect(cr, kAttitude.x - 2, kAttitude.y - 2, 4, 4, kYellow);
  // The window is cut out of the glass; the symbol stays over it.
  open_glass_window(cr, in_attitude_window, kGlass);
}

// Bank pointer, 74 x 16, pivot (1, 10): a triangle at the far end pointing
// out at the scale.
void draw_bank_pointer(cairo_t* cr) {
  art::fill_polygon(cr, {{73.5, 10.5}, {63, 5}, {63, 16}}, kWhite);
  clear_faint_pixels(cr, 40);
}

// Flight-director bars and their square window on the attitude centre.
void draw_pitch_bar(cairo_t* cr) { art::fill_rect_exact(cr, 0, 0, 117, 3, kMagenta); }
void draw_roll_bar(cairo_t* cr) { art::fill_rect_exact(cr, 0, 0, 3, 117, kMagenta); }
void draw_fd_window(cairo_t* cr) {
  open_window(cr, [](int, int) { return true; });
}

// Speed tape ----------------------------------------------------------------------

constexpr int kSpeedWidth = 39;
constexpr int kSpeedHeight = 1012;
constexpr double kSpeedTravel = 1012 - 181;
constexpr double kSpeedMin = 345.0;  // shown at the top
constexpr double kSpeedPointerRow = 90.5;

double speed_row(double knots) {
  return kSpeedPointerRow + (kSpeedMin - knots) / kSpeedMin * kSpeedTravel;
}

// 00 to 360, a tick every 10, a number every 20, and the red band of the
// high-speed end down to row 158.
void draw_speed_tape(cairo_t* cr) {
  art::fill_rect(cr, 0, 0, kSpeedWidth, kSpeedHeight, kTape);
  art::fill_rect(cr, kSpeedWidth - 4, 0, 4, 159, kRed);
  for (int knots = 0; knots <= 360; knots += 10) {
    const double y = speed_row(knots);
    art::line(cr, {kSpeedWidth - 11.0, y}, {kSpeedWidth - 4.0, y}, 2.0, kWhite);
    if (knots % 20 == 0) {
      char label[16];
      std::snprintf(label, sizeof label, "%02d", knots);
      art::text(cr, kSpeedWidth - 13.0, y + 5, label, Font::kSansBold, 13, kWhite, Align::kRight);
    }
  }
}

// The window over the tape, with the pointer on its right at the middle.
void draw_speed_window(cairo_t* cr) {
  const double y = kSpeedPointerRow;
  art::fill_polygon(cr, {{kSpeedWidth - 6.0, y}, {44, y - 6}, {44, y + 6}}, kYellow);
  art::line(cr, {kSpeedWidth - 12.0, y}, {kSpeedWidth - 4.0, y}, 2.0, kYellow);
  open_window(cr, [](int x, int) { return x < kSpeedWidth; });
}

// Altitude ------------------------------------------------------------------------

constexpr int kStripWidth = 34;
constexpr int kStripHeight = 435;
constexpr double kStripTravel = 435 - 180;
constexpr double kStripMin = 999.0;
constexpr int kBoxTop = 77;  // the readout box of the strip's window
constexpr int kBoxBottom = 102;
constexpr double kStripReference = (kBoxTop + kBoxBottom + 1) / 2.0;

double strip_row(double feet) {
  return kStripReference + (kStripMin - feet) / kStripMin * kStripTravel;
}

// The hundreds: a label every 100 feet (the hundreds digit and 00), with the
// neighbours beyond 0 and 999 that the window shows at the ends.
void draw_hundreds_strip(cairo_t* cr) {
  art::fill_rect(cr, 0, 0, kStripWidth, kStripHeight, kTape);
  for (int feet = -400; feet <= 1400; feet += 100) {
    const double y = strip_row(feet);
    if (y < -10 || y > kStripHeight + 10) continue;
    char label[16];
    std::snprintf(label, sizeof label, "%d00", ((feet / 100) % 10 + 10) % 10);
    art::line(cr, {0, y}, {4, y}, 2.0, kWhite);
    art::text(cr, 6, y + 5, label, Font::kSansBold, 13, kWhite);
  }
}

// Box edges carried on the altitude windows; the drums carry their part of it
// so that one box runs round drums and strip. `top` and `bottom` are rows of
// the window bitmap.
void readout_box(cairo_t* cr, double x0, double x1, double top, double bottom, bool left,
                 bool right) {
  art::line(cr, {x0, top + 0.5}, {x1, top + 0.5}, 1.0, kWhite);
  art::line(cr, {x0, bottom + 0.5}, {x1, bottom + 0.5}, 1.0, kWhite);
  if (left) art::line(cr, {x0 + 0.5, top}, {x0 + 0.5, bottom + 1}, 1.0, kWhite);
  if (right) art::line(cr, {x1 - 0.5, top}, {x1 - 0.5, bottom + 1}, 1.0, kWhite);
}

void draw_strip_window(cairo_t* cr) {
  readout_box(cr, 0, kStripWidth, kBoxTop, kBoxBottom, false, true);
  open_window(cr, [](int, int) { return true; });
}

// Drums: the digits 0, 9, 8 ... 1, 0 from the top, about 22 pixels apart,
// digit d centred on the window's middle when the value is d.
constexpr int kDrumWidth = 12;
constexpr int kDrumHeight = 265;
constexpr double kDrumTravel = 265 - 43;
constexpr double kDrumMin = 9.9;
constexpr double kDrumReference = 21.5;

void draw_drum(cairo_t* cr) {
  art::fill_rect(cr, 0, 0, kDrumWidth, kDrumHeight, kTape);
  for (int digit = 10; digit >= -1; --digit) {
    const double y = kDrumReference + (kDrumMin - digit) / kDrumMin * kDrumTravel;
    char label[16];
    std::snprintf(label, sizeof label, "%d", (digit + 10) % 10);
    art::text_centred(cr, {kDrumWidth / 2.0, y}, label, Font::kSansBold, 15, kWhite);
  }
}

// The drum windows sit 116 pixels down; the box runs from gauge row 124 to 149.
// A drum is seen only inside the box, one digit at a time.
constexpr int kDrumBoxTop = 47 + kBoxTop - 116;
constexpr int kDrumBoxBottom = 47 + kBoxBottom - 116;
bool in_drum_box(int, int y) { return y > kDrumBoxTop && y < kDrumBoxBottom; }
void draw_ten_thousands_window(cairo_t* cr) {
  readout_box(cr, 0, kDrumWidth, kDrumBoxTop, kDrumBoxBottom, true, false);
  open_window(cr, in_drum_box);
}
void draw_thousands_window(cairo_t* cr) {
  readout_box(cr, 0, kDrumWidth, kDrumBoxTop, kDrumBoxBottom, false, false);
  open_window(cr, in_drum_box);
}

// Scale overlay (92 x 396 at gauge 239, 0): the vertical-deviation marks and
// the vertical-speed scale round the needle pivot.
constexpr double kOverlayX = 239;
constexpr Point kVsPivot{311.5 - kOverlayX, 331.5};

struct VsMark {
  double x, y;  // gauge pixel of the calibration point
  const char* label;
};
constexpr VsMark kVsMarks[] = {
    {315, 378, "4"}, {299, 370, "2"}, {289, 367, "1"}, {269, 331, nullptr},
    {284, 297, "1"}, {297, 292, "2"}, {315, 293, "4"},
};

void draw_scale_overlay(cairo_t* cr) {
  for (double row : {51.5, 95.0, 180.0, 224.5}) {
    art::stroke_circle(cr, {256.5 - kOverlayX, row}, 4.0, 1.5, kWhite);
  }
  for (const VsMark& m : kVsMarks) {
    const double dx = m.x + 0.5 - kOverlayX - kVsPivot.x;
    const double dy = m.y + 0.5 - kVsPivot.y;
    const double r = std::hypot(dx, dy);
    const double ux = dx / r;
    const double uy = dy / r;
    const double inner = m.label == nullptr ? 30.0 : 33.0;
    art::line(cr, {kVsPivot.x + ux * inner, kVsPivot.y + uy * inner},
              {kVsPivot.x + ux * 40.0, kVsPivot.y + uy * 40.0}, 2.0, kWhite);
    if (m.label != nullptr) {
      art::text_centred(cr, {kVsPivot.x + ux * 47.0, kVsPivot.y + uy * 47.0}, m.label,
                        Font::kSansBold, 10, kWhite);
    }
  }
  clear_faint_pixels(cr, 24);
}

// Vertical-speed needle, 38 x 8, pivot (1, 6): a green arrow symmetric about
// the pivot row's middle (y 6.5), the widest the two rows below it allow: a
// 2-pixel shaft and a 3-pixel head tapering to the tip.
void draw_vs_needle(cairo_t* cr) {
  art::fill_polygon(cr, {{0, 5.5}, {27, 5.5}, {27, 5}, {38, 6.5}, {27, 8}, {27, 7.5}, {0, 7.5}},
                    kGreen);
  clear_faint_pixels(cr, 40);
}

// Vertical deviation diamond, 14 x 24.
void draw_diamond(cairo_t* cr) {
  art::stroke_polygon(cr, {{7, 1.5}, {12.5, 12}, {7, 22.5}, {1.5, 12}}, 2.0, kMagenta);
  clear_faint_pixels(cr, 40);
}

// Heading arc ------------------------------------------------------------------------

constexpr double kTextureMid = 90.0;  // middle of the 180 x 180 textures
constexpr Point kTextureCentre{kTextureMid, kTextureMid};

// Compass card: a tick every 5 degrees, longer every 10, the labels every 30.
void draw_compass_card(cairo_t* cr) {
  for (int deg = 0; deg < 360; deg += 5) {
    const bool ten = deg % 10 == 0;
    art::tick(cr, kTextureCentre, deg, ten ? 79 : 84, 89.5, 1.6, kWhite);
  }
  const char* labels[] = {"N", "3", "6", "E", "12", "15", "S", "21", "24", "W", "30", "33"};
  for (int i = 0; i < 12; ++i) {
    art::text_radial(cr, kTextureCentre, 70, i * 30.0, labels[i], Font::kSansBold,
                     i % 3 == 0 ? 14 : 12, kWhite);
  }
  clear_faint_pixels(cr, 24);
}

// The heading-arc windows: x 61 to 247, y 235 to the bottom.
bool in_arc_window(int x, int y) { return x >= 61 && x <= 247 && y >= 235; }

// Card window: the lubber triangle above the card and marks 45 degrees either
// side of it.
void draw_card_window(cairo_t* cr) {
  const double top = kCard.y - 90;
  art::fill_polygon(cr, {{kCard.x, top + 1}, {kCard.x - 6, top - 10}, {kCard.x + 6, top - 10}},
                    kWhite);
  for (int side : {-1, 1}) art::tick(cr, kCard, side * 45.0, 91, 99, 2.0, kWhite);
  open_window(cr, in_arc_window);
}

void draw_arc_window(cairo_t* cr) { open_window(cr, in_arc_window); }

// With the aircraft symbol at the card centre, over everything on the card.
void draw_bug_window(cairo_t* cr) {
  const double x = kCard.x;
  const double y = kCard.y;
  art::fill_polygon(cr,
                    {{x, y - 14},
                     {x + 2, y - 8},
                     {x + 13, y},
                     {x + 13, y + 3},
                     {x + 2, y},
                     {x + 2, y + 9},
                     {x + 6, y + 13},
                     {x - 6, y + 13},
                     {x - 2, y + 9},
                     {x - 2, y},
                     {x - 13, y + 3},
                     {x - 13, y},
                     {x - 2, y - 8}},
                    kWhite);
  open_window(cr, in_arc_window);
}

// Course arrow: head at the top, tail at the bottom, a gap in the middle for
// the deviation bar, and the four deviation dots across it.
void draw_course_arrow(cairo_t* cr) {
  const double m = kTextureMid;
  art::fill_polygon(cr, {{m, 12}, {m - 7, 26}, {m + 7, 26}}, kWhite);
  art::line(cr, {m, 24}, {m, 58}, 3.0, kWhite);
  art::line(cr, {m, 122}, {m, 168}, 3.0, kWhite);
  for (double d : {-37.5, -18.5, 18.5, 37.5}) {
    art::stroke_circle(cr, {m + d, m}, 3.5, 1.5, kWhite);
  }
  clear_faint_pixels(cr, 24);
}

// Lateral deviation bar: 3 pixels wide on the centre line, in the arrow's gap.
void draw_deviation_bar(cairo_t* cr) {
  art::fill_rect_exact(cr, static_cast<int>(kTextureMid) - 1, 60, 3, 60, kWhite);
}

// Heading bug on the card's rim.
void draw_heading_bug(cairo_t* cr) {
  const double m = kTextureMid;
  art::fill_polygon(
      cr, {{m - 9, 1}, {m - 4, 1}, {m, 6}, {m + 4, 1}, {m + 9, 1}, {m + 9, 9}, {m - 9, 9}}, kRed);
  clear_faint_pixels(cr, 40);
}

// Bearing pointer: a yellow arrow through the centre; the tail ends in a
// crossbar, so it cannot be taken for the head.
void draw_bearing_pointer(cairo_t* cr) {
  const double m = kTextureMid;
  art::fill_polygon(cr, {{m, 6}, {m - 7, 20}, {m + 7, 20}}, kYellow);
  art::line(cr, {m, 18}, {m, 172}, 2.0, kYellow);
  art::line(cr, {m - 8, 171}, {m + 8, 171}, 3.0, kYellow);
  clear_faint_pixels(cr, 40);
}

// Screen-off cover: one near-black rounded rectangle over the whole display;
// the corners outside it stay pure black (transparent). Whole pixels only, so
// the colour stays exact.
void draw_cover(cairo_t* cr) {
  constexpr double kRadius = 14.0;
  for (int y = 0; y < kHeight; ++y) {
    const double from_edge = std::min(y + 0.5, kHeight - y - 0.5);
    int inset = 0;
    if (from_edge < kRadius) {
      const double dy = kRadius - from_edge;
      inset = static_cast<int>(std::lround(kRadius - std::sqrt(kRadius * kRadius - dy * dy)));
    }
    art::fill_rect_exact(cr, inset, y, kWidth - 2 * inset, 1, kCoverBlack);
  }
}

}  // namespace

ART_BITMAP("pfd", 0x100, kWidth, kHeight, draw_nothing);
ART_BITMAP("pfd", 0x1200, 180, 180, draw_compass_card);
ART_BITMAP("pfd", 0x1201, 256, 396, draw_card_window);
ART_BITMAP("pfd", 0x1400, 74, 16, draw_bank_pointer);
ART_BITMAP("pfd", 0x1600, kStripWidth, kStripHeight, draw_hundreds_strip);
ART_BITMAP("pfd", 0x1601, kStripWidth, 180, draw_strip_window);
ART_BITMAP("pfd", 0x1800, 180, 180, draw_deviation_bar);
ART_BITMAP("pfd", 0x1801, 248, 397, draw_arc_window);
ART_BITMAP("pfd", 0x2000, kDrumWidth, kDrumHeight, draw_drum);
ART_BITMAP("pfd", 0x2001, kDrumWidth, 43, draw_ten_thousands_window);
ART_BITMAP("pfd", 0x2200, kDrumWidth, kDrumHeight, draw_drum);
ART_BITMAP("pfd", 0x2201, kDrumWidth, 43, draw_thousands_window);
ART_BITMAP("pfd", 0x2400, 14, 24, draw_diamond);
ART_BITMAP("pfd", 0x2600, 38, 8, draw_vs_needle);
ART_BITMAP("pfd", 0x2800, 180, 180, draw_heading_bug);
ART_BITMAP("pfd", 0x2801, 248, 397, draw_bug_window);
ART_BITMAP("pfd", 0x3000, kSpeedWidth, kSpeedHeight, draw_speed_tape);
ART_BITMAP("pfd", 0x3001, 44, 181, draw_speed_window);
ART_BITMAP("pfd", 0x3200, 180, 180, draw_course_arrow);
ART_BITMAP("pfd", 0x3201, 248, 397, draw_arc_window);
ART_BITMAP("pfd", 0x3400, 180, 180, draw_bearing_pointer);
ART_BITMAP("pfd", 0x3401, 248, 397, draw_arc_window);
ART_BITMAP("pfd", 0x3500, 92, kHeight, draw_scale_overlay);
ART_BITMAP_24("pfd", 0x3600, 300, 300, draw_sphere);
ART_BITMAP("pfd", 0x3601, 252, 237, draw_attitude_window);
ART_BITMAP_KEYS("pfd", 0x3800, kWidth, kHeight, draw_cover, kCoverBlack);
ART_BITMAP("pfd", 0x4000, 3, 117, draw_roll_bar);
ART_BITMAP("pfd", 0x4001, 117, 117, draw_fd_window);
ART_BITMAP("pfd", 0x4200, 117, 3, draw_pitch_bar);
ART_BITMAP("pfd", 0x4201, 117, 117, draw_fd_window);
