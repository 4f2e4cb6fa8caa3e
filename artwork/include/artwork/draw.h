// Drawing helpers for gauge artwork, on Cairo.
//
// Coordinates are Cairo user space: pixel (x, y) covers [x, x+1) x [y, y+1),
// so a pixel centre is at (x + 0.5, y + 0.5). Angles of dials are in degrees
// clockwise from straight up (the way dial scales are read); `rad()` converts
// a dial angle into Cairo's radians (clockwise from the +x axis).
// Text uses Liberation Sans (regular, bold or narrow) with fixed font options,
// so the output does not depend on the desktop's font settings.
#pragma once

#include <cairo.h>

#include <compare>
#include <cstdint>
#include <initializer_list>

namespace art {

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  friend bool operator==(const Rgb&, const Rgb&) = default;
  friend auto operator<=>(const Rgb&, const Rgb&) = default;
  std::uint32_t packed() const { return (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b; }
};

// Colours with a fixed meaning in every module.
inline constexpr Rgb kTransparent{0, 0, 0};  // never drawn by the host
inline constexpr Rgb kMaskWindow{1, 1, 1};   // the window of a mask bitmap
inline constexpr Rgb kCoverBlack{8, 8, 8};   // looks black, hides what lies below
inline constexpr Rgb kWhite{255, 255, 255};

struct Point {
  double x = 0;
  double y = 0;
};

enum class Font { kSans, kSansBold, kNarrow, kNarrowBold };
enum class Align { kLeft, kCentre, kRight };

// Dial angle (degrees clockwise from up) to Cairo radians.
double rad(double dial_degrees);
// The point at `radius` from `centre` in the dial direction `dial_degrees`.
Point polar(Point centre, double radius, double dial_degrees);

void set_colour(cairo_t* cr, Rgb c);

void fill_rect(cairo_t* cr, double x, double y, double w, double h, Rgb c);
void stroke_rect(cairo_t* cr, double x, double y, double w, double h, double line_width, Rgb c);
// Fills whole pixels without anti-aliasing: for key colours (mask windows,
// cover areas) that must come out exact.
void fill_rect_exact(cairo_t* cr, int x, int y, int w, int h, Rgb c);
void rounded_rect_path(cairo_t* cr, double x, double y, double w, double h, double radius);
void fill_rounded_rect(cairo_t* cr, double x, double y, double w, double h, double radius, Rgb c);

void fill_circle(cairo_t* cr, Point centre, double radius, Rgb c);
// Every pixel whose centre lies within `radius` gets exactly `c`.
void fill_circle_exact(cairo_t* cr, Point centre, double radius, Rgb c);
void stroke_circle(cairo_t* cr, Point centre, double radius, double line_width, Rgb c);
// A filled annulus between two radii.
void fill_ring(cairo_t* cr, Point centre, double inner, double outer, Rgb c);
// A disc shaded from `light` at the top-left to `dark` at the bottom-right.
void fill_circle_shaded(cairo_t* cr, Point centre, double radius, Rgb light, Rgb dark);

void line(cairo_t* cr, Point a, Point b, double line_width, Rgb c);
// A radial mark from `inner` to `outer` at a dial angle.
void tick(cairo_t* cr, Point centre, double dial_degrees, double inner, double outer,
          double line_width, Rgb c);

void fill_polygon(cairo_t* cr, std::initializer_list<Point> points, Rgb c);
void stroke_polygon(cairo_t* cr, std::initializer_list<Point> points, double line_width, Rgb c,
                    bool closed = true);

// Text. `size` is the em size in pixels. Upright text up to kCrispTextSize is
// drawn without anti-aliasing, hinted to whole pixels (crisp captions whose
// pixels are all the text colour); larger or turned text is anti-aliased.
inline constexpr double kCrispTextSize = 12.0;
void select_font(cairo_t* cr, Font font, double size);
// Width of the text's ink box.
double text_width(cairo_t* cr, const char* text, Font font, double size);
// Text with its baseline at `y`, aligned on `x` by its advance.
void text(cairo_t* cr, double x, double y, const char* s, Font font, double size, Rgb c,
          Align align = Align::kLeft);
// Text whose ink box is centred on `centre` (dial numerals, lamp captions).
void text_centred(cairo_t* cr, Point centre, const char* s, Font font, double size, Rgb c);
// Text centred at `radius` from `centre` in a dial direction and turned with
// it, its foot towards the centre (compass cards).
void text_radial(cairo_t* cr, Point centre, double radius, double dial_degrees, const char* s,
                 Font font, double size, Rgb c);

// Anti-aliasing leaves a fringe of very dark pixels round strokes drawn on the
// black canvas, which the host would draw as dark specks (and which can come
// out as the mask-window colour 1, 1, 1). Turns every pixel whose channels are
// all below `limit` pure black; exact 1, 1, 1 pixels stay when `keep_window`.
void clear_faint_pixels(cairo_t* cr, int limit, bool keep_window = true);

// Drops Cairo's and fontconfig's caches (at exit, so leak checkers see a
// clean process). Nothing may be drawn afterwards.
void release_font_caches();

}  // namespace art
