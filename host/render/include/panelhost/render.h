// Drawing a gauge's element chain as the host shows it after a panel cycle.
//
// The renderer works on element states (an element record plus the values and
// text of the last cycle) and a bitmap lookup, so it draws the chain of a
// loaded gauge as readily as a chain built by hand. Drawing goes through Cairo;
// the rules (needle directions, moving-image travel, sprite turns, text boxes,
// night lighting) are described in docs/rendering.md.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "frame/host_records.h"
#include "panelhost/bitmap.h"
#include "panelhost/host.h"

typedef struct _cairo_surface cairo_surface_t;

namespace panelhost::render {

// A picture to draw into: premultiplied 32-bit ARGB, as Cairo keeps it.
// The most pixels one picture may have (64 megapixels, 256 MiB of pixels).
inline constexpr std::int64_t MAX_PICTURE_PIXELS = std::int64_t{64} << 20;
// The most pixels on one side of a picture.
inline constexpr int MAX_PICTURE_SIDE = 16384;

// The largest scale, a whole number of `step`s and at most `wanted`, at which
// a width x height picture (drawn lround(width * scale) x lround(height *
// scale)) stays within MAX_PICTURE_SIDE a side and `max_pixels`; 0 when not
// even one step fits.
double fit_scale(int width, int height, double wanted, std::int64_t max_pixels = MAX_PICTURE_PIXELS,
                 double step = 0.25);

class Canvas {
 public:
  // A transparent canvas. Throws HostError for sizes outside 1..16384 or
  // beyond MAX_PICTURE_PIXELS.
  Canvas(int width, int height);
  ~Canvas();
  Canvas(Canvas&& other) noexcept;
  Canvas& operator=(Canvas&& other) noexcept;
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }

  void clear();                                                   // transparent
  void fill(std::uint32_t rgb);                                   // opaque 0x00RRGGBB
  void fill_rect(int x, int y, int w, int h, std::uint32_t rgb);  // clipped to the canvas
  void copy_from(const Canvas& other);  // same size; a plain copy of the pixels
  // Copies a rectangle of `other` (same size) to the same place here.
  void copy_rect_from(const Canvas& other, int x, int y, int w, int h);

  // The stored pixel, 0xAARRGGBB premultiplied.
  std::uint32_t pixel(int x, int y) const;
  // The colour of an opaque pixel or of the visible part of a translucent one
  // (premultiplied colour), 0x00RRGGBB; 0 where nothing was drawn.
  std::uint32_t rgb(int x, int y) const { return pixel(x, y) & 0x00FFFFFFu; }
  std::uint8_t alpha(int x, int y) const { return static_cast<std::uint8_t>(pixel(x, y) >> 24); }

  // PNG bytes (RGBA, straight alpha). Same pixels, same bytes.
  std::vector<std::uint8_t> png() const;
  // Writes the PNG; throws HostError naming the file when it cannot.
  void write_png(const std::filesystem::path& file) const;

  cairo_surface_t* surface() const { return surface_; }

 private:
  int width_ = 0;
  int height_ = 0;
  cairo_surface_t* surface_ = nullptr;
};

// Where a gauge lands on the canvas: its top-left corner in canvas pixels and
// the canvas pixels per gauge pixel on each axis.
struct Placement {
  double x = 0;
  double y = 0;
  double scale_x = 1;
  double scale_y = 1;
};

struct DrawOptions {
  // Night lighting: every element without the bright flag is dimmed.
  bool night = false;
};

// Colours are multiplied by this factor for dimmed elements at night.
inline constexpr double NIGHT_DIM_FACTOR = 0.3;

// The one black of the panel's screens. A bitmap pixel whose channels are all
// at most DISPLAY_BLACK_LIMIT (a screen's near-black, a screen-off cover, the
// dark glass round an attitude window) is drawn in DISPLAY_BLACK, the colour
// of the display units' glass on the default panel, by day and by night, lit
// or dimmed; the panel leaves that colour out of its night flood light. So a
// screen, its cover and the glass seen through it are one black.
inline constexpr std::uint32_t DISPLAY_BLACK = 0x040505;
inline constexpr std::uint32_t DISPLAY_BLACK_LIMIT = 13;

using BitmapLookup = std::function<const Bitmap*(std::uint32_t id)>;

// Draws element chains. Keeps the bitmaps it has used as Cairo surfaces
// (with their night copies and mask windows), so a renderer should live as long
// as the module whose bitmaps it looks up.
class GaugeRenderer {
 public:
  explicit GaugeRenderer(BitmapLookup bitmaps);
  ~GaugeRenderer();
  GaugeRenderer(const GaugeRenderer&) = delete;
  GaugeRenderer& operator=(const GaugeRenderer&) = delete;

  // Draws elements[first..] in order over what the canvas holds, clipped to the
  // gauge area (gauge_width x gauge_height gauge pixels; no clip when either is
  // 0).
  void draw(Canvas& canvas, std::span<const ElementState> elements, int gauge_width,
            int gauge_height, const Placement& at, const DrawOptions& options,
            std::size_t first = 0);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Renders a set-up gauge after its last cycle onto a transparent canvas of its
// gauge area times `scale`.
Canvas render_gauge(const Gauge& gauge, double scale = 1.0, const DrawOptions& options = {});

// The rules, exposed for tests and tools ----------------------------------------

// Direction from the pivot to a point: radians clockwise on screen from the
// +x axis (screen y grows downward), in (-pi, pi].
double direction_to(PIXPOINT pivot, PIXPOINT point);

// The needle's angle for a value: radians clockwise on screen from +x (the
// bitmap's own direction). Interpolated linearly in the value between the two
// calibration points that bracket it, always turning clockwise as the value
// rises; clamped at the first and last points. NaN gives the first point's
// direction; a table without points gives 0. The result may exceed 2 pi.
double needle_angle(PIXPOINT pivot, std::span<const NONLINEARITY> table, double value);

// The frame an icon shows for a value: the value truncated toward zero, or
// nothing when it is NaN, infinite, negative after truncation or not below the
// frame count.
std::optional<std::uint32_t> icon_frame(double value, std::uint32_t frame_count);

// How far along its travel a moving image is, 0 at min and 1 at max, clamped;
// min > max reverses the direction. min == max and NaN give 0.
double moving_image_fraction(double value, double min, double max);

// Where a string element's letters land when its text is drawn in its box with
// the box's top-left at (0, 0): the union of the lines' ink rectangles in gauge
// pixels, before any clipping at the box. Nothing for a text without ink (empty,
// blanks only, black text colour, an empty box).
struct TextInk {
  double x0 = 0;
  double y0 = 0;
  double x1 = 0;
  double y1 = 0;
};
std::optional<TextInk> string_ink(const ELEMENT_STRING& element, std::string_view text);

// Interprets the COLORREF 0x00BBGGRR as 0x00RRGGBB.
constexpr std::uint32_t colorref_to_rgb(COLORREF32 c) {
  return ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}

}  // namespace panelhost::render
