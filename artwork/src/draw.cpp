/*
 * Each helper builds a fresh path, sets its own source colour and paints straight onto the
 * caller's Cairo context, so calls need no set-up and later ones cover earlier ones. Dial angles
 * pass through one conversion that marks and turned text both use. All text goes through one font
 * chooser, which decides between crisp and anti-aliased glyphs before anything is measured,
 * because the extents depend on that choice. Source, line width and font stay set on the context
 * afterwards, except where a helper saves and restores it. The faint-pixel cleanup works on the
 * finished pixels, so it belongs after the drawing it is meant to tidy.
 */
#include "artwork/draw.h"

#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

namespace art {
namespace {

constexpr double kPi = std::numbers::pi;

// With no current point cairo_line_to acts as a move, so the first point needs no special case
// once the path has been cleared. An empty list leaves an empty path, which paints nothing.
void path_polygon(cairo_t* cr, std::initializer_list<Point> points, bool closed) {
  cairo_new_path(cr);
  for (const Point& p : points) cairo_line_to(cr, p.x, p.y);
  if (closed) cairo_close_path(cr);
}

}  // namespace

// Up on the dial is -90 degrees in Cairo: 0 gives -pi/2, 90 gives 0 (right) and 180 gives pi/2
// (down).
double rad(double dial_degrees) { return (dial_degrees - 90.0) * kPi / 180.0; }

Point polar(Point centre, double radius, double dial_degrees) {
  double a = rad(dial_degrees);
  // Adding the sine turns clockwise because y grows downwards. From centre (90, 90) with radius
  // 80, dial 90 gives (170, 90) and dial 0 gives (90, 10).
  return {centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)};
}

void set_colour(cairo_t* cr, Rgb c) {
  cairo_set_source_rgb(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0);
}

void fill_rect(cairo_t* cr, double x, double y, double w, double h, Rgb c) {
  cairo_new_path(cr);
  cairo_rectangle(cr, x, y, w, h);
  set_colour(cr, c);
  cairo_fill(cr);
}

void stroke_rect(cairo_t* cr, double x, double y, double w, double h, double line_width, Rgb c) {
  cairo_new_path(cr);
  cairo_rectangle(cr, x, y, w, h);
  set_colour(cr, c);
  cairo_set_line_width(cr, line_width);
  cairo_stroke(cr);
}

void fill_rect_exact(cairo_t* cr, int x, int y, int w, int h, Rgb c) {
  // The save and restore confine the hard edges and the SOURCE operator to this one fill; without
  // them all later drawing on the context would lose its anti-aliasing.
  cairo_save(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  fill_rect(cr, x, y, w, h, c);
  cairo_restore(cr);
}

// Leaves the path on the context for the caller to fill or stroke. The arcs run clockwise from the
// top-right corner, and cairo_arc draws a line from the current point to its start, which supplies
// the straight edges. The radius should not exceed half the shorter side, or the corners overlap.
void rounded_rect_path(cairo_t* cr, double x, double y, double w, double h, double radius) {
  cairo_new_path(cr);
  cairo_arc(cr, x + w - radius, y + radius, radius, -kPi / 2, 0);
  cairo_arc(cr, x + w - radius, y + h - radius, radius, 0, kPi / 2);
  cairo_arc(cr, x + radius, y + h - radius, radius, kPi / 2, kPi);
  cairo_arc(cr, x + radius, y + radius, radius, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

void fill_rounded_rect(cairo_t* cr, double x, double y, double w, double h, double radius, Rgb c) {
  rounded_rect_path(cr, x, y, w, h, radius);
  set_colour(cr, c);
  cairo_fill(cr);
}

void fill_circle(cairo_t* cr, Point centre, double radius, Rgb c) {
  // Needed because cairo_arc would otherwise join a leftover current point to the circle, such as
  // the one cairo_show_text leaves at the end of a string.
  cairo_new_path(cr);
  cairo_arc(cr, centre.x, centre.y, radius, 0, 2 * kPi);
  set_colour(cr, c);
  cairo_fill(cr);
}

void fill_circle_exact(cairo_t* cr, Point centre, double radius, Rgb c) {
  cairo_save(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  fill_circle(cr, centre, radius, c);
  cairo_restore(cr);
}

void stroke_circle(cairo_t* cr, Point centre, double radius, double line_width, Rgb c) {
  cairo_new_path(cr);
  cairo_arc(cr, centre.x, centre.y, radius, 0, 2 * kPi);
  set_colour(cr, c);
  cairo_set_line_width(cr, line_width);
  cairo_stroke(cr);
}

void fill_ring(cairo_t* cr, Point centre, double inner, double outer, Rgb c) {
  cairo_save(cr);
  cairo_new_path(cr);
  // Both arcs run the same way, so the default winding rule would fill the hole too; even-odd
  // leaves it untouched.
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_arc(cr, centre.x, centre.y, outer, 0, 2 * kPi);
  // Starts the inner circle without a line from the end of the outer one.
  cairo_new_sub_path(cr);
  cairo_arc(cr, centre.x, centre.y, inner, 0, 2 * kPi);
  set_colour(cr, c);
  cairo_fill(cr);
  cairo_restore(cr);
}

void fill_circle_shaded(cairo_t* cr, Point centre, double radius, Rgb light, Rgb dark) {
  // The gradient spans the corners of the bounding square, so the disc covers only about 15% to
  // 85% of it and its rim never quite reaches the pure end colours.
  cairo_pattern_t* p = cairo_pattern_create_linear(centre.x - radius, centre.y - radius,
                                                   centre.x + radius, centre.y + radius);
  cairo_pattern_add_color_stop_rgb(p, 0, light.r / 255.0, light.g / 255.0, light.b / 255.0);
  cairo_pattern_add_color_stop_rgb(p, 1, dark.r / 255.0, dark.g / 255.0, dark.b / 255.0);
  cairo_new_path(cr);
  cairo_arc(cr, centre.x, centre.y, radius, 0, 2 * kPi);
  cairo_set_source(cr, p);
  cairo_fill(cr);
  // Drops this function's reference; the context holds its own, and the gradient stays the source
  // until the next colour is set.
  cairo_pattern_destroy(p);
}

void line(cairo_t* cr, Point a, Point b, double line_width, Rgb c) {
  cairo_new_path(cr);
  cairo_move_to(cr, a.x, a.y);
  cairo_line_to(cr, b.x, b.y);
  set_colour(cr, c);
  cairo_set_line_width(cr, line_width);
  cairo_stroke(cr);
}

void tick(cairo_t* cr, Point centre, double dial_degrees, double inner, double outer,
          double line_width, Rgb c) {
  line(cr, polar(centre, inner, dial_degrees), polar(centre, outer, dial_degrees), line_width, c);
}

void fill_polygon(cairo_t* cr, std::initializer_list<Point> points, Rgb c) {
  path_polygon(cr, points, true);
  set_colour(cr, c);
  cairo_fill(cr);
}

void stroke_polygon(cairo_t* cr, std::initializer_list<Point> points, double line_width, Rgb c,
                    bool closed) {
  // Closing gives the first corner a proper join; an open outline ends in two line caps there.
  path_polygon(cr, points, closed);
  set_colour(cr, c);
  cairo_set_line_width(cr, line_width);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
  cairo_stroke(cr);
}

namespace {

void choose_font(cairo_t* cr, Font font, double size, bool may_be_crisp) {
  bool narrow = font == Font::kNarrow || font == Font::kNarrowBold;
  bool bold = font == Font::kSansBold || font == Font::kNarrowBold;
  cairo_select_font_face(cr, narrow ? "Liberation Sans Narrow" : "Liberation Sans",
                         CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  // Fixed options: the result must not depend on the desktop's settings.
  // Small upright text is drawn crisp: the outlines hinted to whole pixels and
  // every pixel either the text colour or untouched. The host draws bitmap
  // pixels opaque, so the half-covered pixels of grey anti-aliasing would show
  // as a dark fringe over whatever lies behind the gauge, and small captions
  // lose their shapes in it. Larger and turned text stays anti-aliased.
  cairo_matrix_t m;
  cairo_get_matrix(cr, &m);
  // Any rotation or skew makes these terms non-zero, while plain scaling and translation leave the
  // text upright. The size limit is compared in user units, before any scale.
  const bool upright = m.xy == 0 && m.yx == 0;
  const bool crisp = may_be_crisp && upright && size <= kCrispTextSize;
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, crisp ? CAIRO_ANTIALIAS_NONE : CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options,
                                    crisp ? CAIRO_HINT_STYLE_FULL : CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(options,
                                      crisp ? CAIRO_HINT_METRICS_ON : CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

}  // namespace

void select_font(cairo_t* cr, Font font, double size) { choose_font(cr, font, size, true); }

// Ink width leaves out leading and trailing blanks, so it can differ from the advance that text()
// aligns by. The font stays selected on return.
double text_width(cairo_t* cr, const char* text, Font font, double size) {
  select_font(cr, font, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, text, &e);
  return e.width;
}

void text(cairo_t* cr, double x, double y, const char* s, Font font, double size, Rgb c,
          Align align) {
  select_font(cr, font, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, s, &e);
  // With an advance of 20 and x = 100, the text starts at 100, 90 or 80 for left, centre and
  // right.
  double dx = align == Align::kLeft ? 0.0 : align == Align::kCentre ? e.x_advance / 2 : e.x_advance;
  cairo_new_path(cr);
  cairo_move_to(cr, x - dx, y);
  set_colour(cr, c);
  cairo_show_text(cr, s);
}

namespace {

void centred(cairo_t* cr, Point centre, const char* s, Font font, double size, Rgb c,
             bool may_be_crisp) {
  choose_font(cr, font, size, may_be_crisp);
  cairo_text_extents_t e;
  cairo_text_extents(cr, s, &e);
  cairo_new_path(cr);
  // Bearings run from the text origin to the ink box, and y_bearing is negative for ink above the
  // baseline. With y_bearing -9 and height 9, the baseline lands 4.5 below the centre.
  cairo_move_to(cr, centre.x - (e.x_bearing + e.width / 2),
                centre.y - (e.y_bearing + e.height / 2));
  set_colour(cr, c);
  cairo_show_text(cr, s);
}

}  // namespace

void text_centred(cairo_t* cr, Point centre, const char* s, Font font, double size, Rgb c) {
  centred(cr, centre, s, font, size, c, true);
}

void text_radial(cairo_t* cr, Point centre, double radius, double dial_degrees, const char* s,
                 Font font, double size, Rgb c) {
  Point p = polar(centre, radius, dial_degrees);
  cairo_save(cr);
  // Translate before rotating, so the text turns about its own centre and not about the canvas
  // origin.
  cairo_translate(cr, p.x, p.y);
  // The dial angle is used without the 90 degree shift of rad(), since text at dial 0 must stand
  // upright.
  cairo_rotate(cr, dial_degrees * kPi / 180.0);
  // Turned text is always anti-aliased, the upright one included, so a
  // card's figures all look alike.
  centred(cr, {0, 0}, s, font, size, c, false);
  cairo_restore(cr);
}

void clear_faint_pixels(cairo_t* cr, int limit, bool keep_window) {
  cairo_surface_t* s = cairo_get_target(cr);
  // Pending drawing must reach the memory before the pixels are read directly. The loop covers the
  // whole surface, whatever clip or transform is set.
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  if (data == nullptr) return;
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
      // Must come before the limit test, which would clear 1, 1, 1 for any limit above 1.
      if (keep_window && (p & 0xFFFFFFu) == 0x010101u) continue;
      // One channel at or above the limit saves the pixel. With limit 8, (7, 7, 7) is cleared
      // while (0, 0, 9) and kCoverBlack stay; a limit of 9 would erase kCoverBlack as well. Alpha
      // is kept.
      if (r < limit && g < limit && b < limit) row[x] = p & 0xFF000000u;
    }
  }
  // Tells Cairo that the pixels changed behind its back, so later drawing does not rely on stale
  // copies.
  cairo_surface_mark_dirty(s);
}

void release_font_caches() {
  // Cairo goes first, as its font caches can still hold fontconfig objects. Every context and
  // surface must be destroyed before this call.
  cairo_debug_reset_static_data();
  FcFini();
}

}  // namespace art
