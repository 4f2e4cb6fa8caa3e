/*
 * Draws gauge elements into ARGB32 pixel buffers with cairo, and holds the small numeric rules
 * behind needle angles, icon frames and moving images. render_gauge sizes a Canvas from a gauge
 * and a scale and passes the elements to a GaugeRenderer, whose draw sets up one cairo context and
 * sends visible elements, in order, to the routine for their kind. Bitmaps come through a lookup
 * and are turned once per variant into surfaces that stay cached with their ink boxes. Needles,
 * moving images, sprites and clipped text are also kept as finished images under the address of
 * their element header, so a header must keep its address and meaning between draws. The routines
 * share per-call state (context, placement, target size, night, filter) that draw sets first, so
 * one renderer can serve only one draw at a time.
 */
#include "panelhost/render.h"

#include <cairo.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <numbers>
#include <string>
#include <unordered_map>

#include "panelhost/error.h"
#include "panelhost/output.h"
#include "text.h"

namespace panelhost::render {

// Returns the largest multiple of `step` up to `wanted` whose rounded picture keeps the side and
// pixel limits, or 0 if none does. Example: 300 x 200, wanted 2.6, step 0.5, at most 500000
// pixels. The wanted scale allows 5 steps, the pixel estimate gives sqrt(500000 / 60000) / 0.5 + 1
// = 6.77, so the walk starts at 5, and 750 x 500 fits: the result is 2.5.
double fit_scale(int width, int height, double wanted, std::int64_t max_pixels, double step) {
  // The comparisons are written negated so that a NaN step is refused too; `step <= 0` would let
  // it through.
  if (width < 1 || height < 1 || !(step > 0) || !std::isfinite(wanted) || !(wanted >= step))
    return 0;
  // Rounds the sides just as render_gauge does, so the size tested here is the size allocated
  // later. The product is taken only after both sides have passed their own limit.
  auto fits = [&](double scale) {
    const auto w = std::lround(width * scale);
    const auto h = std::lround(height * scale);
    return w >= 1 && h >= 1 && w <= MAX_PICTURE_SIDE && h <= MAX_PICTURE_SIDE &&
           std::int64_t{w} * h <= max_pixels;
  };
  // Few steps up to any scale a picture can have: walk down from the wanted one.
  auto steps = static_cast<std::int64_t>(std::floor(std::min(wanted, 1e6) / step + 1e-9));
  // Start where the pixel count alone allows it, so a huge `wanted` is cheap.
  const double most = std::sqrt(static_cast<double>(max_pixels) / width / height) / step + 1;
  // The estimate knows nothing of rounding or of the side limit, hence its one spare step and the
  // walk with `fits` below. The 1e-9 in the first count keeps a quotient such as 0.3 / 0.1, which
  // computes to just under 3, from being floored to 2.
  steps = std::min(steps, static_cast<std::int64_t>(most));
  for (; steps >= 1; --steps) {
    // The scale is multiplied out afresh from the step count, so no rounding error builds up along
    // the walk.
    if (fits(static_cast<double>(steps) * step)) return static_cast<double>(steps) * step;
  }
  return 0;
}

// Canvas -----------------------------------------------------------------------

Canvas::Canvas(int width, int height) : width_(width), height_(height) {
  // Both size checks come before the allocation, so a picture that is too large is refused without
  // asking cairo for the memory.
  if (width < 1 || height < 1 || width > 16384 || height > 16384) {
    throw HostError("picture size " + std::to_string(width) + " x " + std::to_string(height) +
                    " is outside 1 to 16384 pixels");
  }
  if (std::int64_t{width} * height > MAX_PICTURE_PIXELS) {
    throw HostError("picture size " + std::to_string(width) + " x " + std::to_string(height) +
                    " is more than the limit of " + std::to_string(MAX_PICTURE_PIXELS >> 20) +
                    " megapixels (" + std::to_string(MAX_PICTURE_PIXELS) + " pixels)");
  }
  // Cairo hands out image surfaces zeroed, so a new canvas starts fully transparent.
  surface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
    // Cairo reports failure through an error surface, not a null pointer, and the destructor does
    // not run when a constructor throws, so the surface is released here.
    cairo_surface_destroy(surface_);
    throw HostError("cannot allocate a " + std::to_string(width) + " x " + std::to_string(height) +
                    " picture");
  }
}

Canvas::~Canvas() {
  // A canvas that has been moved from holds null and has nothing to release.
  if (surface_ != nullptr) cairo_surface_destroy(surface_);
}

// Takes over the surface and leaves null behind, so exactly one canvas destroys it. `other` keeps
// its width and height, which therefore do not tell whether it still has pixels.
Canvas::Canvas(Canvas&& other) noexcept
    : width_(other.width_), height_(other.height_), surface_(other.surface_) {
  other.surface_ = nullptr;
}

Canvas& Canvas::operator=(Canvas&& other) noexcept {
  // Without this test, assigning a canvas to itself would destroy the surface it is about to keep.
  if (this != &other) {
    if (surface_ != nullptr) cairo_surface_destroy(surface_);
    width_ = other.width_;
    height_ = other.height_;
    surface_ = other.surface_;
    other.surface_ = nullptr;
  }
  return *this;
}

void Canvas::clear() {
  // Cairo requires a flush before its pixels are touched directly and a mark_dirty after they were
  // changed. The methods that write pixels here keep to this pair.
  cairo_surface_flush(surface_);
  unsigned char* data = cairo_image_surface_get_data(surface_);
  // All zero bytes mean transparent black. The stride covers any padding at the end of a row, so
  // one call clears the whole buffer.
  std::memset(data, 0,
              static_cast<std::size_t>(cairo_image_surface_get_stride(surface_)) * height_);
  cairo_surface_mark_dirty(surface_);
}

void Canvas::fill(std::uint32_t rgb) {
  cairo_surface_flush(surface_);
  unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  // Forces the pixel opaque and ignores the top byte of `rgb`: 0x12FF8000 becomes 0xFFFF8000. At
  // full alpha, the premultiplied form that cairo stores equals the plain colour.
  const std::uint32_t px = 0xFF000000u | (rgb & 0xFFFFFFu);
  for (int y = 0; y < height_; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    std::fill(row, row + width_, px);
  }
  cairo_surface_mark_dirty(surface_);
}

void Canvas::fill_rect(int x, int y, int w, int h, std::uint32_t rgb) {
  // The edges are clamped, not the size, so a rectangle hanging over the border keeps its visible
  // part: on a canvas 100 wide, x = -10 and w = 30 give columns 0 up to but not including 20.
  const int x0 = std::clamp(x, 0, width_);
  const int y0 = std::clamp(y, 0, height_);
  const int x1 = std::clamp(x + w, 0, width_);
  const int y1 = std::clamp(y + h, 0, height_);
  // Negative or zero sizes and rectangles wholly outside the canvas end here.
  if (x1 <= x0 || y1 <= y0) return;
  cairo_surface_flush(surface_);
  unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  const std::uint32_t px = 0xFF000000u | (rgb & 0xFFFFFFu);
  for (int row = y0; row < y1; ++row) {
    auto* p = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(row) * stride);
    std::fill(p + x0, p + x1, px);
  }
  cairo_surface_mark_dirty(surface_);
}

void Canvas::copy_from(const Canvas& other) {
  if (other.width_ != width_ || other.height_ != height_) {
    throw HostError("cannot copy pictures of different sizes");
  }
  cairo_surface_flush(other.surface_);
  cairo_surface_flush(surface_);
  // Equal size and the same pixel format give equal strides, which is what lets one block copy
  // carry the whole picture.
  std::memcpy(cairo_image_surface_get_data(surface_), cairo_image_surface_get_data(other.surface_),
              static_cast<std::size_t>(cairo_image_surface_get_stride(surface_)) * height_);
  cairo_surface_mark_dirty(surface_);
}

void Canvas::copy_rect_from(const Canvas& other, int x, int y, int w, int h) {
  if (other.width_ != width_ || other.height_ != height_) {
    throw HostError("cannot copy pictures of different sizes");
  }
  // Source and target share one set of clamped edges because their sizes were just found equal;
  // the copied part lands where it came from.
  const int x0 = std::clamp(x, 0, width_);
  const int y0 = std::clamp(y, 0, height_);
  const int x1 = std::clamp(x + w, 0, width_);
  const int y1 = std::clamp(y + h, 0, height_);
  if (x1 <= x0 || y1 <= y0) return;
  cairo_surface_flush(other.surface_);
  cairo_surface_flush(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  unsigned char* to = cairo_image_surface_get_data(surface_);
  const unsigned char* from = cairo_image_surface_get_data(other.surface_);
  for (int row = y0; row < y1; ++row) {
    // One byte offset serves both buffers. With a stride of 400, row 2 and x0 = 10 it is 2 * 400 +
    // 10 * 4 = 840.
    const std::size_t at =
        static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(x0) * 4;
    std::memcpy(to + at, from + at, static_cast<std::size_t>(x1 - x0) * 4);
  }
  cairo_surface_mark_dirty(surface_);
}

std::uint32_t Canvas::pixel(int x, int y) const {
  // A point outside the canvas reads as 0, which a caller cannot tell from a transparent pixel
  // inside it.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  cairo_surface_flush(surface_);
  const unsigned char* data = cairo_image_surface_get_data(surface_);
  const int stride = cairo_image_surface_get_stride(surface_);
  // The result is the stored word: alpha in the top byte, colour channels premultiplied by it.
  // Copying the bytes avoids reading them through a pointer of another type.
  std::uint32_t px;
  std::memcpy(&px, data + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4,
              4);
  return px;
}

namespace {

// Cairo calls this repeatedly with successive pieces of the PNG stream, so each piece must be
// appended to what is already there.
cairo_status_t append_bytes(void* closure, const unsigned char* data, unsigned int length) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
  out->insert(out->end(), data, data + length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

std::vector<std::uint8_t> Canvas::png() const {
  std::vector<std::uint8_t> bytes;
  cairo_surface_flush(surface_);
  if (cairo_surface_write_to_png_stream(surface_, append_bytes, &bytes) != CAIRO_STATUS_SUCCESS) {
    throw HostError("cannot encode the picture as PNG");
  }
  return bytes;
}

void Canvas::write_png(const std::filesystem::path& file) const {
  // Encoding finishes in memory first, so a picture that cannot be encoded throws before the file
  // is touched.
  const std::vector<std::uint8_t> bytes = png();
  // Whole or not at all, every write checked.
  write_file(file, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Rules ------------------------------------------------------------------------

double direction_to(PIXPOINT pivot, PIXPOINT point) {
  // With y growing downwards, angles grow clockwise on screen: a point to the right gives 0, one
  // straight below gives pi / 2. A point on the pivot itself gives 0. The cast precedes the
  // subtraction so that the difference is taken in double.
  return std::atan2(static_cast<double>(point.y) - pivot.y, static_cast<double>(point.x) - pivot.x);
}

// Starts at the direction of the first table point and adds up clockwise turns until it reaches
// the segment holding `value`. Example: pivot (50, 50), point (50, 0) at value 0 and (100, 50) at
// value 10. The first direction is -pi / 2 and the step is pi / 2, so value 5 gives -pi / 4, up
// and to the right. An empty table gives 0.
double needle_angle(PIXPOINT pivot, std::span<const NONLINEARITY> table, double value) {
  if (table.empty()) return 0.0;
  constexpr double kTurn = 2 * std::numbers::pi;
  double angle = direction_to(pivot, table[0].point);
  // NaN and values at or below the first entry rest the needle on the first point.
  if (std::isnan(value) || value <= table[0].value) return angle;
  for (std::size_t i = 0; i + 1 < table.size(); ++i) {
    double step = direction_to(pivot, table[i + 1].point) - direction_to(pivot, table[i].point);
    // The directions jump from pi to -pi on the left of the pivot. Going from 170 to -170 degrees
    // yields -340, which the next line turns into the 20 degrees really travelled. Steps stay
    // below one full turn, though their sum may exceed it.
    step = std::fmod(step, kTurn);
    if (step < 0) step += kTurn;  // clockwise on screen from one point to the next
    const double lo = table[i].value;
    const double hi = table[i + 1].value;
    if (value <= hi) {
      // Earlier segments have been ruled out, so `value` lies above `lo` here and t falls in (0,
      // 1] for finite entries. The hi > lo test keeps a zero span out of the division.
      const double t = hi > lo ? (value - lo) / (hi - lo) : 1.0;
      return angle + t * step;
    }
    // A passed segment still contributes its whole turn, so a value beyond the last entry ends at
    // the last point's direction.
    angle += step;
  }
  return angle;
}

// Truncates towards zero, so 2.9 picks frame 2 and -0.4 picks frame 0, while -1, or 3 with three
// frames, picks none.
std::optional<std::uint32_t> icon_frame(double value, std::uint32_t frame_count) {
  if (!std::isfinite(value)) return std::nullopt;
  const double frame = std::trunc(value);
  // The range is tested in double before the cast, since converting a double that does not fit the
  // integer type is undefined.
  if (frame < 0 || frame >= static_cast<double>(frame_count)) return std::nullopt;
  return static_cast<std::uint32_t>(frame);
}

// Tells how far `value` lies from `min` to `max`, held to 0 to 1. The limits may run backwards:
// min 10, max 0 and value 2.5 give -7.5 / -10 = 0.75. Equal limits give 0 instead of a division by
// zero.
double moving_image_fraction(double value, double min, double max) {
  if (std::isnan(value) || !(min != max)) return 0.0;
  const double t = (value - min) / (max - min);
  // Infinite or NaN limits can still make t NaN, and clamp would pass that on.
  if (std::isnan(t)) return 0.0;
  return std::clamp(t, 0.0, 1.0);
}

// Renderer ---------------------------------------------------------------------

namespace {

// The pixel treatments a bitmap can be cached in. The numbers form the low three bits of the key
// in Impl::surface, so they must stay below 8 and distinct.
enum class Variant : std::uint64_t { Image = 0, ImageDim = 1, Window = 2, Art = 3, ArtDim = 4 };

// Offsets beyond this many pixels put an element out of any picture.
constexpr double kFarAway = 1.0e6;

// At whole factors such as 2.0, nearest sampling turns each bitmap pixel into an equal block; at
// 1.5 the blocks would be uneven, so draw uses this test to choose the filter for upright bitmaps.
bool is_integer_scale(double s) { return s >= 1.0 && s == std::floor(s) && s <= 1024.0; }

std::uint8_t dim_channel(std::uint32_t c) {
  // The factor must lie in 0 to 1, or the rounded product would not fit into the byte.
  return static_cast<std::uint8_t>(std::lround(c * NIGHT_DIM_FACTOR));
}

bool near_black(std::uint32_t px) {
  // Shifts bind tighter than &, so each test isolates one channel. All three must be at or below
  // the limit; one brighter channel is enough to keep the colour.
  return (px >> 16 & 0xFF) <= DISPLAY_BLACK_LIMIT && (px >> 8 & 0xFF) <= DISPLAY_BLACK_LIMIT &&
         (px & 0xFF) <= DISPLAY_BLACK_LIMIT;
}

// Builds a new surface that the caller owns from a bitmap of positive size. A window surface is an
// 8-bit mask, full where the pixel is 0x010101 and zero elsewhere. The others are ARGB with pixel
// 0 transparent; the art variants make 0x010101 transparent as well, so a mask's artwork does not
// cover what its window shows.
cairo_surface_t* make_surface(const Bitmap& b, Variant variant) {
  const bool window = variant == Variant::Window;
  cairo_surface_t* s =
      cairo_image_surface_create(window ? CAIRO_FORMAT_A8 : CAIRO_FORMAT_ARGB32, b.width, b.height);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    throw HostError("cannot allocate a bitmap surface");
  }
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  const bool art = variant == Variant::Art || variant == Variant::ArtDim;
  const bool dim = variant == Variant::ImageDim || variant == Variant::ArtDim;
  for (int y = 0; y < b.height; ++y) {
    unsigned char* row = data + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < b.width; ++x) {
      // Whatever the top byte of the bitmap pixel holds is dropped; transparency comes from the
      // colour alone.
      const std::uint32_t px = b.at(x, y) & 0xFFFFFFu;
      if (window) {
        row[x] = px == 0x010101u ? 0xFF : 0x00;
        continue;
      }
      std::uint32_t out = 0;
      if (px != 0 && !(art && px == 0x010101u)) {
        // This is asked before dimming, so near-black pixels get the same DISPLAY_BLACK by day and
        // by night.
        if (near_black(px)) {
          out = 0xFF000000u | DISPLAY_BLACK;
        } else if (dim) {
          out = 0xFF000000u | (static_cast<std::uint32_t>(dim_channel(px >> 16 & 0xFF)) << 16) |
                (static_cast<std::uint32_t>(dim_channel(px >> 8 & 0xFF)) << 8) |
                dim_channel(px & 0xFF);
        } else {
          out = 0xFF000000u | px;
        }
      }
      std::memcpy(row + static_cast<std::size_t>(x) * 4, &out, 4);
    }
  }
  cairo_surface_mark_dirty(s);
  return s;
}

// The smallest box around the pixels of a surface that are not transparent.
PIXBOX ink_box(cairo_surface_t* s) {
  // The box this function returns bounds what blit fills and what the kept images must cover, so
  // it has to include every pixel with any coverage.
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  const int w = cairo_image_surface_get_width(s);
  const int h = cairo_image_surface_get_height(s);
  const bool a8 = cairo_image_surface_get_format(s) == CAIRO_FORMAT_A8;
  // Starts inside out, so the first ink pixel sets all four edges and x1 stays -1 when there is
  // none.
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; ++y) {
    const unsigned char* row = data + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < w; ++x) {
      bool ink = false;
      if (a8) {
        ink = row[x] != 0;
      } else {
        std::uint32_t px;
        std::memcpy(&px, row + static_cast<std::size_t>(x) * 4, 4);
        ink = px != 0;
      }
      if (!ink) continue;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  }
  // A zero width is the sign for "nothing to draw" that the callers test.
  if (x1 < 0) return {0, 0, 0, 0};
  // The edges found are inclusive, hence the + 1: ink in columns 3 to 7 gives x = 3 and width 5.
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// Whether every pixel on the edge of an ARGB surface is opaque: a texture that
// fills its whole square (an attitude ball) rather than a card or a pointer
// drawn on transparent black.
bool opaque_border(cairo_surface_t* s) {
  cairo_surface_flush(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  const int w = cairo_image_surface_get_width(s);
  const int h = cairo_image_surface_get_height(s);
  // Impl::surface asks this for window masks too; their 8-bit format has no 4-byte pixels to read,
  // so they count as not opaque.
  if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32 || w < 1 || h < 1) return false;
  auto opaque = [&](int x, int y) {
    std::uint32_t px;
    std::memcpy(&px, data + static_cast<std::size_t>(y) * stride + static_cast<std::size_t>(x) * 4,
                4);
    return (px >> 24) == 0xFF;
  };
  for (int x = 0; x < w; ++x) {
    if (!opaque(x, 0) || !opaque(x, h - 1)) return false;
  }
  for (int y = 0; y < h; ++y) {
    if (!opaque(0, y) || !opaque(w - 1, y)) return false;
  }
  return true;
}

// The user-space box around a pattern-space box carried by matrix m, grown by
// one pixel for filtering.
struct Box {
  // Holds two corners instead of a size, so intersections and unions are plain min and max.
  double x0, y0, x1, y1;
  // Written negated so that a box with a NaN edge counts as empty too.
  bool empty() const { return !(x1 > x0 && y1 > y0); }
};
// All four corners are carried because a turn can make any of them the outermost. The one-pixel
// margin is added before the matrix, so it is scaled as well. Example: a 10 x 10 box grows to 12 x
// 12, and turned by 45 degrees it needs a box about 16.97 wide and high.
Box carried(const PIXBOX& b, const cairo_matrix_t& m) {
  Box out{1e300, 1e300, -1e300, -1e300};
  const double xs[2] = {b.x - 1.0, b.x + b.width + 1.0};
  const double ys[2] = {b.y - 1.0, b.y + b.height + 1.0};
  for (double x : xs) {
    for (double y : ys) {
      double tx = x, ty = y;
      cairo_matrix_transform_point(&m, &tx, &ty);
      out.x0 = std::min(out.x0, tx);
      out.y0 = std::min(out.y0, ty);
      out.x1 = std::max(out.x1, tx);
      out.y1 = std::max(out.y1, ty);
    }
  }
  return out;
}

// The smallest box around a mask's window (RGB 1, 1, 1) pixels; empty when it
// has none.
PIXBOX window_box(const Bitmap& b) {
  // Works like ink_box, but on the raw bitmap, so a window's box can be had without building its
  // mask surface.
  int x0 = b.width, y0 = b.height, x1 = -1, y1 = -1;
  for (int y = 0; y < b.height; ++y) {
    for (int x = 0; x < b.width; ++x) {
      if ((b.at(x, y) & 0xFFFFFFu) != 0x010101u) continue;
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x);
      y1 = std::max(y1, y);
    }
  }
  if (x1 < 0) return {0, 0, 0, 0};
  return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

// The inputs an element was last drawn with, and the image it made.
struct Kept {
  double values[3] = {0, 0, 0};
  bool dim = false;
  Placement at;
  // The image's corner on the canvas and its size, in whole canvas pixels.
  int ox = 0, oy = 0, w = 0, h = 0;
  // Copying a Kept copies only this pointer. The entry in Impl::kept is the owner; the keys that
  // `keep` builds for comparison leave it null.
  cairo_surface_t* surface = nullptr;
  bool same(const Kept& o) const {
    // Values are compared by their bytes, so a NaN equals itself and does not force a new image on
    // every draw. The price is that 0.0 and -0.0 differ, which merely costs one redraw.
    return std::memcmp(values, o.values, sizeof values) == 0 && dim == o.dim && at.x == o.at.x &&
           at.y == o.at.y && at.scale_x == o.at.scale_x && at.scale_y == o.at.scale_y &&
           ox == o.ox && oy == o.oy && w == o.w && h == o.h;
  }
};

// A string element's text as last drawn, in canvas pixels.
struct TextImage {
  // Text and record are copies, so a change made in place in the element's own data is noticed at
  // the next draw.
  std::string text;
  ELEMENT_STRING record{};  // colours, font, flags, box as drawn
  bool dim = false;
  double scale_x = 0;
  double scale_y = 0;
  cairo_surface_t* surface = nullptr;
};

// Compares the record fields that shape the text image. The position is left out because the image
// is drawn at (0, 0) and placed afresh on each draw, so moving a text needs no new image. The face
// name is compared within its array, whether or not it is terminated there.
bool same_look(const ELEMENT_STRING& a, const ELEMENT_STRING& b) {
  return a.box.x == b.box.x && a.box.y == b.box.y && a.text_color == b.text_color &&
         a.third_color == b.third_color && a.font_weight == b.font_weight &&
         a.draw_text_flags == b.draw_text_flags &&
         std::strncmp(a.font_face, b.font_face, sizeof a.font_face) == 0;
}

}  // namespace

struct GaugeRenderer::Impl {
  BitmapLookup lookup;
  std::unordered_map<std::uint64_t, cairo_surface_t*> surfaces;  // null: no such bitmap
  // Window boxes by mask id. A missing bitmap is remembered as an empty box.
  std::unordered_map<std::int64_t, PIXBOX> windows;
  // This map and the next are keyed by surface address. That works because cached surfaces are
  // destroyed only with the Impl, so no address is reused while an entry exists.
  std::unordered_map<cairo_surface_t*, PIXBOX> inks;
  std::unordered_map<cairo_surface_t*, bool> full_bleed;
  std::unordered_map<const ELEMENT_HEADER*, TextImage> texts;
  // `Kept` compares values, night state, placement and box, not the record behind the header. If
  // other record fields change, or another element appears at the same address, the old image can
  // be shown again; use a new renderer then.
  std::unordered_map<const ELEMENT_HEADER*, Kept> kept;

  // The surfaces in these three maps are owned here. `inks` and `full_bleed` only borrow addresses
  // from `surfaces`.
  ~Impl() {
    for (auto& [key, s] : surfaces) {
      if (s != nullptr) cairo_surface_destroy(s);
    }
    for (auto& [key, t] : texts) {
      if (t.surface != nullptr) cairo_surface_destroy(t.surface);
    }
    for (auto& [key, k] : kept) {
      if (k.surface != nullptr) cairo_surface_destroy(k.surface);
    }
  }

  // The returned reference stays valid while other masks are added, since an unordered_map does
  // not move its elements when it grows.
  const PIXBOX& window(std::int64_t mask_id) {
    auto it = windows.find(mask_id);
    if (it != windows.end()) return it->second;
    const Bitmap* b = lookup && mask_id >= 0 && mask_id <= std::numeric_limits<std::uint32_t>::max()
                          ? lookup(static_cast<std::uint32_t>(mask_id))
                          : nullptr;
    return windows.emplace(mask_id, b != nullptr ? window_box(*b) : PIXBOX{0, 0, 0, 0})
        .first->second;
  }

  // Returns a borrowed surface, or null when the id has no usable bitmap. The null is cached too,
  // so the lookup is asked once for each id and variant.
  cairo_surface_t* surface(std::int64_t id, Variant variant) {
    // Callers form ids such as resource_id + 1 in 64 bits; one that passes the 32-bit range gives
    // null instead of wrapping round to another bitmap.
    if (id < 0 || id > std::numeric_limits<std::uint32_t>::max()) return nullptr;
    // The variant fills the low three bits: id 5 as Window gives 5 * 8 + 2 = 42.
    const std::uint64_t key =
        static_cast<std::uint64_t>(id) << 3 | static_cast<std::uint64_t>(variant);
    auto it = surfaces.find(key);
    if (it != surfaces.end()) return it->second;
    const Bitmap* b = lookup ? lookup(static_cast<std::uint32_t>(id)) : nullptr;
    cairo_surface_t* s = nullptr;
    if (b != nullptr && b->width > 0 && b->height > 0) {
      s = make_surface(*b, variant);
      // Both facts are recorded for every surface created here, which is why ink() and draw_sprite
      // can use at() without a check.
      inks.emplace(s, ink_box(s));
      full_bleed.emplace(s, opaque_border(s));
    }
    surfaces.emplace(key, s);
    return s;
  }

  // The part of a surface that is not transparent.
  const PIXBOX& ink(cairo_surface_t* s) const { return inks.at(s); }

  // State of one draw call.
  cairo_t* cr = nullptr;
  Placement at;
  // The canvas size, to which `keep` cuts the boxes of its images.
  int target_w = 0;
  int target_h = 0;
  // Used for upright bitmaps and masks. Needles and resampled sprites choose their own filter.
  cairo_filter_t pixel_filter = CAIRO_FILTER_NEAREST;
  bool night = false;

  bool dimmed(const ELEMENT_HEADER& h) const {
    return night && (h.image_flags & IMAGE_BRIGHT) == 0;
  }

  // Gauge point (x, y) moved to the nearest canvas pixel corner.
  void snap(double& x, double& y) const {
    // Goes to canvas pixels, rounds, and comes back. With at.x = 10, scale 1.5 and x = 3, canvas
    // position 14.5 becomes 15 and x becomes 5 / 1.5 = 3.33. The division relies on the positive
    // scale that draw insists on.
    x = (std::floor(at.x + x * at.scale_x + 0.5) - at.x) / at.scale_x;
    y = (std::floor(at.y + y * at.scale_y + 0.5) - at.y) / at.scale_y;
  }

  // Takes the matrix in the direction that is natural to write, bitmap to gauge, and inverts it,
  // because cairo wants pattern matrices from user space to pattern space. The caller must destroy
  // the pattern.
  cairo_pattern_t* pattern(cairo_surface_t* s, const cairo_matrix_t& user_from_pattern,
                           cairo_filter_t filter) {
    cairo_pattern_t* p = cairo_pattern_create_for_surface(s);
    cairo_matrix_t m = user_from_pattern;
    cairo_matrix_invert(&m);
    cairo_pattern_set_matrix(p, &m);
    cairo_pattern_set_filter(p, filter);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_NONE);
    return p;
  }

  // A turned or scaled texture resampled into device pixels. Bilinear sampling
  // of a turned one-pixel line leaves it one pixel wide and full where it
  // crosses pixel centres and two pixels at half strength between them, a
  // zipper along every tick of a turning card. Here each device pixel is the
  // area of its own square averaged over the linearly interpolated texture
  // (pixman's separable convolution: a linear reconstruction and a box the size
  // of one device pixel in texture pixels), so a line keeps its width and
  // strength at every angle. The image covers device box (dx, dy, w, h) of the
  // current target and comes back as a pattern for the current user space.
  cairo_pattern_t* turned_pattern(cairo_surface_t* s, const cairo_matrix_t& user_from_pattern,
                                  bool pad, int dx, int dy, int w, int h) {
    cairo_matrix_t ctm;
    cairo_get_matrix(cr, &ctm);
    cairo_matrix_t device_from_pattern;
    // cairo_matrix_multiply applies its first matrix first: texture to user space, then user space
    // to device.
    cairo_matrix_multiply(&device_from_pattern, &user_from_pattern, &ctm);
    cairo_matrix_t pattern_from_device = device_from_pattern;
    cairo_surface_t* out =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(w, 1), std::max(h, 1));
    // If the matrix cannot be inverted or the box is empty, `out` stays as created and the pattern
    // shows nothing.
    if (cairo_matrix_invert(&pattern_from_device) == CAIRO_STATUS_SUCCESS && w > 0 && h > 0 &&
        cairo_surface_status(out) == CAIRO_STATUS_SUCCESS) {
      cairo_surface_flush(s);
      cairo_surface_flush(out);
      // Pixman works directly on cairo's pixel memory here without a copy, so both surfaces must
      // outlive these images, and `s` must be in the ARGB format.
      pixman_image_t* src = pixman_image_create_bits(
          PIXMAN_a8r8g8b8, cairo_image_surface_get_width(s), cairo_image_surface_get_height(s),
          reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(s)),
          cairo_image_surface_get_stride(s));
      pixman_image_t* dst = pixman_image_create_bits(
          PIXMAN_a8r8g8b8, w, h,
          reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(out)),
          cairo_image_surface_get_stride(out));
      if (src != nullptr && dst != nullptr) {
        // Device pixel (dx + i, dy + j) is destination pixel (i, j).
        pixman_f_transform_t ft;
        ft.m[0][0] = pattern_from_device.xx;
        ft.m[0][1] = pattern_from_device.xy;
        // The texture position of device pixel (dx, dy), so that destination pixel (0, 0) samples
        // there. With dx = dy = 0 this is the plain offset of the matrix.
        ft.m[0][2] =
            pattern_from_device.x0 + pattern_from_device.xx * dx + pattern_from_device.xy * dy;
        ft.m[1][0] = pattern_from_device.yx;
        ft.m[1][1] = pattern_from_device.yy;
        ft.m[1][2] =
            pattern_from_device.y0 + pattern_from_device.yx * dx + pattern_from_device.yy * dy;
        ft.m[2][0] = 0;
        ft.m[2][1] = 0;
        ft.m[2][2] = 1;
        pixman_transform_t t;
        // Pixman's own matrix is 16.16 fixed point. Entries too large for it make the conversion
        // fail, and the image is left transparent.
        if (pixman_transform_from_pixman_f_transform(&t, &ft) != 0) {
          pixman_image_set_transform(src, &t);
          // Texture pixels per device pixel along each texture axis.
          const double per_x = std::hypot(pattern_from_device.xx, pattern_from_device.yx);
          // For a texture drawn at twice its size both lengths are 0.5 at any angle; at half size
          // both are 2, and the box averages over two texture pixels.
          const double per_y = std::hypot(pattern_from_device.xy, pattern_from_device.yy);
          auto fixed = [](double v) {
            // Converts to 16.16 fixed point, so 0.5 becomes 32768. The clamp bounds the size of
            // the filter table that extreme scales would otherwise demand.
            return static_cast<pixman_fixed_t>(std::lround(std::clamp(v, 1.0 / 64, 64.0) * 65536));
          };
          int n = 0;
          // The last two arguments give 4 bits of subpixel position, so the table has 16 phases
          // along each axis.
          pixman_fixed_t* params = pixman_filter_create_separable_convolution(
              &n, fixed(per_x), fixed(per_y), PIXMAN_KERNEL_LINEAR, PIXMAN_KERNEL_LINEAR,
              PIXMAN_KERNEL_BOX, PIXMAN_KERNEL_BOX, 4, 4);
          if (params != nullptr) {
            pixman_image_set_filter(src, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, n);
            // Pixman has copied the table by now, so it can be freed at once.
            std::free(params);
          } else {
            // Without memory for the table, the texture is still drawn, with plain bilinear
            // sampling.
            pixman_image_set_filter(src, PIXMAN_FILTER_BILINEAR, nullptr, 0);
          }
          // PAD carries the edge pixels on beyond the texture; NONE leaves the outside
          // transparent.
          pixman_image_set_repeat(src, pad ? PIXMAN_REPEAT_PAD : PIXMAN_REPEAT_NONE);
          pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, w, h);
        }
      }
      if (src != nullptr) pixman_image_unref(src);
      if (dst != nullptr) pixman_image_unref(dst);
      cairo_surface_mark_dirty(out);
    }
    cairo_pattern_t* p = cairo_pattern_create_for_surface(out);
    // The pattern holds its own reference, so the image lives on until the pattern is destroyed.
    cairo_surface_destroy(out);
    // Pattern space is device space moved to the box.
    cairo_matrix_t pattern_from_user = ctm;
    cairo_matrix_t shift;
    cairo_matrix_init_translate(&shift, -dx, -dy);
    // A user point first goes to its device pixel and then to its place within the box.
    cairo_matrix_multiply(&pattern_from_user, &ctm, &shift);
    cairo_pattern_set_matrix(p, &pattern_from_user);
    // The image already lies pixel for pixel on the device grid, so nearest sampling copies it
    // without a second blur.
    cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(p, CAIRO_EXTEND_NONE);
    return p;
  }

  // A bitmap upright at gauge point (x, y), snapped to the canvas pixels.
  void blit(cairo_surface_t* s, double x, double y) {
    const PIXBOX& k = ink(s);
    if (k.width == 0) return;
    // Snapping comes before both the pattern matrix and the rectangle are built, so the two stay
    // aligned on the canvas grid.
    snap(x, y);
    cairo_matrix_t m;
    cairo_matrix_init_translate(&m, x, y);
    cairo_pattern_t* p = pattern(s, m, pixel_filter);
    cairo_set_source(cr, p);
    // Only the inked part is filled; the remainder of the bitmap is transparent and would cost
    // time for nothing.
    cairo_rectangle(cr, x + k.x, y + k.y, k.width, k.height);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
  }

  // `source` seen through the window of mask bitmap `mask_id` at (x, y), then the
  // mask's own artwork over it.
  // `inked` bounds what the source can cover, in user space.
  void through_mask(cairo_pattern_t* source, const Box& inked, std::int64_t mask_id, double x,
                    double y, bool dim) {
    cairo_surface_t* window = surface(mask_id, Variant::Window);
    // Without a mask bitmap nothing is drawn, neither the source nor any artwork.
    if (window == nullptr) return;
    cairo_matrix_t m;
    cairo_matrix_init_translate(&m, x, y);
    cairo_pattern_t* w = pattern(window, m, pixel_filter);
    const PIXBOX& seen = this->window(mask_id);
    // Intersects the window's box with the source's, so the masked paint below touches no more
    // pixels than it can change.
    const Box clip{std::max(x + seen.x, inked.x0), std::max(y + seen.y, inked.y0),
                   std::min(x + seen.x + seen.width, inked.x1),
                   std::min(y + seen.y + seen.height, inked.y1)};
    if (!clip.empty()) {
      cairo_save(cr);
      cairo_rectangle(cr, clip.x0, clip.y0, clip.x1 - clip.x0, clip.y1 - clip.y0);
      cairo_clip(cr);
      cairo_set_source(cr, source);
      cairo_mask(cr, w);
      // Lifts the clip again before the artwork is drawn, which usually reaches beyond the window.
      cairo_restore(cr);
    }
    cairo_pattern_destroy(w);
    if (cairo_surface_t* art = surface(mask_id, dim ? Variant::ArtDim : Variant::Art)) {
      blit(art, x, y);
    }
  }

  // What a masked element can cover: the source inside the window, and the
  // mask's artwork.
  Box masked_box(const Box& inked, std::int64_t mask_id, double x, double y, bool dim) {
    // Must bound everything through_mask paints, since `keep` makes its image no larger than this
    // box.
    const PIXBOX& seen = window(mask_id);
    Box out{std::max(x + seen.x, inked.x0), std::max(y + seen.y, inked.y0),
            std::min(x + seen.x + seen.width, inked.x1),
            std::min(y + seen.y + seen.height, inked.y1)};
    if (cairo_surface_t* art = surface(mask_id, dim ? Variant::ArtDim : Variant::Art)) {
      const PIXBOX& k = ink(art);
      if (k.width > 0) {
        const Box a{x + k.x - 1, y + k.y - 1, x + k.x + k.width + 1, y + k.y + k.height + 1};
        // An empty intersection has crossed edges, and a union with it would stretch the box to
        // places where nothing is drawn, so the artwork's box is taken alone.
        out = out.empty() ? a
                          : Box{std::min(out.x0, a.x0), std::min(out.y0, a.y0),
                                std::max(out.x1, a.x1), std::max(out.y1, a.y1)};
      }
    }
    return out;
  }

  // Needles, moving images and sprites are drawn into an image of the canvas
  // pixels they cover, kept while the element's values, night state and
  // placement stay the same; the image is then laid on the canvas. Drawing
  // always takes this road, so a kept image gives the same pixels as a new one.
  template <class Draw>
  void keep(const ElementState& e, bool dim, const Box& user_box, Draw&& draw) {
    // Covers an element with no visible source and no artwork: there is nothing to keep or lay
    // down.
    if (user_box.empty()) return;
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (double ux : {user_box.x0, user_box.x1}) {
      for (double uy : {user_box.y0, user_box.y1}) {
        double dx = ux, dy = uy;
        // All four corners are carried to canvas pixels before the box is cut to the canvas.
        cairo_user_to_device(cr, &dx, &dy);
        x0 = std::min(x0, dx);
        y0 = std::min(y0, dy);
        x1 = std::max(x1, dx);
        y1 = std::max(y1, dy);
      }
    }
    x0 = std::max(x0, 0.0);
    y0 = std::max(y0, 0.0);
    x1 = std::min(x1, static_cast<double>(target_w));
    y1 = std::min(y1, static_cast<double>(target_h));
    if (!(x1 > x0 && y1 > y0)) return;
    // Rounds outwards so that partly covered pixels are included: 10.2 to 14.5 gives ox = 10 and w
    // = 15 - 10 = 5.
    const int ox = static_cast<int>(std::floor(x0));
    const int oy = static_cast<int>(std::floor(y0));
    const int w = static_cast<int>(std::ceil(x1)) - ox;
    const int h = static_cast<int>(std::ceil(y1)) - oy;
    Kept key;
    std::memcpy(key.values, e.values.data(), sizeof key.values);
    key.dim = dim;
    key.at = at;
    key.ox = ox;
    key.oy = oy;
    key.w = w;
    key.h = h;
    Kept& k = kept[e.header];
    if (k.surface == nullptr || !k.same(key)) {
      // An image of the right size is reused for the new contents, which is why it is cleared with
      // CLEAR before drawing.
      if (k.surface == nullptr || k.w != w || k.h != h) {
        if (k.surface != nullptr) cairo_surface_destroy(k.surface);
        k.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
      }
      cairo_t* tc = cairo_create(k.surface);
      cairo_set_operator(tc, CAIRO_OPERATOR_CLEAR);
      cairo_paint(tc);
      cairo_set_operator(tc, CAIRO_OPERATOR_OVER);
      cairo_matrix_t ctm;
      cairo_get_matrix(cr, &ctm);
      // The canvas matrix applies first and this shift last, so `draw` uses ordinary gauge
      // coordinates while the image's corner stands for canvas pixel (ox, oy).
      cairo_translate(tc, -ox, -oy);
      cairo_transform(tc, &ctm);
      cairo_t* canvas_cr = cr;
      // The drawing methods paint through the member `cr`, so it is pointed at the image while
      // `draw` runs and then put back.
      cr = tc;
      draw();
      cr = canvas_cr;
      const cairo_status_t status = cairo_status(tc);
      cairo_destroy(tc);
      if (status != CAIRO_STATUS_SUCCESS) {
        throw HostError(std::string("drawing failed: ") + cairo_status_to_string(status));
      }
      cairo_surface_flush(k.surface);
      cairo_surface_t* s = k.surface;
      // `key` carries a null surface, so the pointer is held aside and restored; without this the
      // image would be lost and leak.
      k = key;
      k.surface = s;
    }
    cairo_save(cr);
    // The image is already in canvas pixels and must not be scaled again. The clip to the gauge's
    // rectangle stays in force.
    cairo_identity_matrix(cr);
    cairo_set_source_surface(cr, k.surface, ox, oy);
    cairo_rectangle(cr, ox, oy, w, h);
    cairo_fill(cr);
    cairo_restore(cr);
  }

  void draw_static(const ElementState& e, bool dim) {
    if (auto* s = surface(e.header->resource_id, dim ? Variant::ImageDim : Variant::Image)) {
      blit(s, e.header->position.x, e.header->position.y);
    }
  }

  void draw_icon(const ElementState& e, bool dim) {
    // The cast relies on the element's kind matching its record, since draw chooses this routine
    // by e.kind alone. The same holds for the other casts below.
    const auto& icon = *reinterpret_cast<const ELEMENT_ICON*>(e.header);
    auto frame = icon_frame(e.values[0], icon.frame_count);
    if (!frame) return;
    // Frames sit under consecutive bitmap ids: resource id 100 with value 2.7 draws bitmap 102.
    const std::int64_t id = static_cast<std::int64_t>(e.header->resource_id) + *frame;
    if (auto* s = surface(id, dim ? Variant::ImageDim : Variant::Image)) {
      blit(s, e.header->position.x, e.header->position.y);
    }
  }

  void draw_needle(const ElementState& e, bool dim) {
    const auto& needle = *reinterpret_cast<const ELEMENT_NEEDLE*>(e.header);
    cairo_surface_t* s = surface(e.header->resource_id, dim ? Variant::ImageDim : Variant::Image);
    if (s == nullptr) return;
    std::span<const NONLINEARITY> table;
    if (needle.nonlinearity != nullptr) {
      // At most 4096 entries are used, whatever count the record states. Without a table the span
      // stays empty and the needle lies at angle 0.
      table = {needle.nonlinearity, std::min<std::size_t>(needle.nonlinearity_count, 4096)};
    }
    const PIXPOINT pivot = e.header->position;
    const double angle = needle_angle(pivot, table, e.values[0]);
    // The pivot pixel of the bitmap turns about the centre of the pivot pixel of
    // the gauge.
    cairo_matrix_t m;
    // The steps apply from last to first: the bitmap's pivot pixel centre goes to the origin, is
    // turned there, and moves to the gauge's pivot. With pivot (50, 50) and offset (3, 10), bitmap
    // point (3.5, 10.5) lands on (50.5, 50.5) at every angle.
    cairo_matrix_init_translate(&m, pivot.x + 0.5, pivot.y + 0.5);
    cairo_matrix_rotate(&m, angle);
    cairo_matrix_translate(&m, -(e.header->offset.x + 0.5), -(e.header->offset.y + 0.5));
    const PIXBOX& k = ink(s);
    if (k.width == 0) return;
    keep(e, dim, carried(k, m), [&] {
      cairo_pattern_t* p = pattern(s, m, CAIRO_FILTER_BILINEAR);
      cairo_set_source(cr, p);
      // Fill only the turned bitmap's box.
      cairo_save(cr);
      // The rectangle is laid out in bitmap coordinates, then the matrix is restored before the
      // fill. Cairo keeps the path across the restore, and the source was fixed when it was set.
      // The extra pixel on each side leaves room for the filtered edges.
      cairo_transform(cr, &m);
      cairo_rectangle(cr, k.x - 1, k.y - 1, k.width + 2, k.height + 2);
      cairo_restore(cr);
      cairo_fill(cr);
      cairo_pattern_destroy(p);
    });
  }

  void draw_slider(const ElementState& e, bool dim) {
    const auto& slider = *reinterpret_cast<const ELEMENT_SLIDER*>(e.header);
    const double dx = e.values[0] * slider.scale_x;
    const double dy = e.values[1] * slider.scale_y;
    // The negated tests also reject NaN, so a slider without a usable value is not drawn.
    if (!(std::fabs(dx) < kFarAway) || !(std::fabs(dy) < kFarAway)) return;
    if (auto* s = surface(e.header->resource_id, dim ? Variant::ImageDim : Variant::Image)) {
      blit(s, e.header->position.x + dx, e.header->position.y + dy);
    }
  }

  void draw_moving_image(const ElementState& e, bool dim) {
    const auto& mi = *reinterpret_cast<const ELEMENT_MOVING_IMAGE*>(e.header);
    const std::int64_t id = e.header->resource_id;
    cairo_surface_t* image = surface(id, dim ? Variant::ImageDim : Variant::Image);
    // The mask is the bitmap with the next id after the image. Both are needed, or the element is
    // skipped.
    cairo_surface_t* window = surface(id + 1, Variant::Window);
    if (image == nullptr || window == nullptr) return;
    // The distance the image can slide while still filling the window. An image 300 wide behind a
    // mask 100 wide can travel 200; a fraction of 0.25 moves it 50 to the left.
    const double travel_x =
        cairo_image_surface_get_width(image) - cairo_image_surface_get_width(window);
    const double travel_y =
        cairo_image_surface_get_height(image) - cairo_image_surface_get_height(window);
    const double wx = e.header->position.x;
    const double wy = e.header->position.y;
    double x = wx - moving_image_fraction(e.values[0], mi.min_x, mi.max_x) * travel_x;
    double y = wy - moving_image_fraction(e.values[1], mi.min_y, mi.max_y) * travel_y;
    // Snapped here, outside the lambda, so the box given to masked_box and the drawing use the
    // same position.
    snap(x, y);
    const PIXBOX& k = ink(image);
    const Box inked{x + k.x, y + k.y, x + k.x + k.width, y + k.y + k.height};
    keep(e, dim, masked_box(inked, id + 1, wx, wy, dim), [&] {
      cairo_matrix_t m;
      cairo_matrix_init_translate(&m, x, y);
      cairo_pattern_t* p = pattern(image, m, pixel_filter);
      through_mask(p, inked, id + 1, wx, wy, dim);
      cairo_pattern_destroy(p);
    });
  }

  // Only the artwork of mask bitmap `mask_id` at (x, y), without its window's
  // contents.
  void draw_mask_art(const ElementState& e, std::int64_t mask_id, double x, double y, bool dim) {
    // The same condition as in through_mask, so a mask without a bitmap draws nothing on either
    // path.
    if (surface(mask_id, Variant::Window) == nullptr) return;
    cairo_surface_t* art = surface(mask_id, dim ? Variant::ArtDim : Variant::Art);
    if (art == nullptr) return;
    const PIXBOX& k = ink(art);
    if (k.width == 0) return;
    const Box box{x + k.x - 1, y + k.y - 1, x + k.x + k.width + 1, y + k.y + k.height + 1};
    keep(e, dim, box, [&] { blit(art, x, y); });
  }

  void draw_sprite(const ElementState& e, bool dim) {
    const auto& sp = *reinterpret_cast<const ELEMENT_SPRITE*>(e.header);
    const std::int64_t id = e.header->resource_id;
    const double x = e.header->position.x;
    const double y = e.header->position.y;
    cairo_surface_t* texture = surface(id, dim ? Variant::ImageDim : Variant::Image);
    const double dx = e.values[0] * sp.scale_x;
    const double dy = e.values[1] * sp.scale_y;
    const double turn = e.values[2] * sp.rotation_scale;
    const double sx = sp.texture_scale_x;
    const double sy = sp.texture_scale_y;
    // A texture that cannot be placed (no bitmap, a non-finite value, a shift
    // far off the gauge, a vanishing scale) is left out; the mask's own
    // artwork (bezel, card marks, aircraft symbol) is drawn all the same.
    if (texture == nullptr || !(std::fabs(dx) < kFarAway) || !(std::fabs(dy) < kFarAway) ||
        !std::isfinite(turn) || !(std::fabs(sx) > 1e-6) || !(std::fabs(sy) > 1e-6) ||
        !std::isfinite(sx) || !std::isfinite(sy)) {
      draw_mask_art(e, id + 1, x, y, dim);
      return;
    }
    // Texture middle on the texture centre, shifted along the texture's own
    // axes, scaled, and turned about the texture centre; positive turns are
    // counterclockwise on screen.
    cairo_matrix_t m;
    // Read from last to first: the texture's middle goes to the origin, is scaled, shifted,
    // turned, and moved to the texture centre on the gauge. The shift comes after the scale, so dx
    // and dy are not stretched by it, and before the turn, so they follow the turned axes.
    cairo_matrix_init_translate(&m, e.header->position.x + e.header->offset.x,
                                e.header->position.y + e.header->offset.y);
    // Cairo's positive angles run clockwise on screen, hence the minus sign. The fmod takes whole
    // turns off first: 725 degrees becomes 5.
    cairo_matrix_rotate(&m, -std::fmod(turn, 360.0) * std::numbers::pi / 180.0);
    cairo_matrix_translate(&m, dx, dy);
    cairo_matrix_scale(&m, sx, sy);
    cairo_matrix_translate(&m, -cairo_image_surface_get_width(texture) / 2.0,
                           -cairo_image_surface_get_height(texture) / 2.0);
    // Only an exact 0 turn and scale 1 count, so a turn of 360 is still resampled. An upright
    // texture keeps the ordinary pixel filter.
    const bool upright = turn == 0.0 && sx == 1.0 && sy == 1.0;
    // A texture that fills its whole square continues past its edges with its
    // edge pixels: an attitude ball moved or turned beyond its texture keeps
    // sky above and ground below the horizon in the whole window.
    const bool bleeds = full_bleed.at(texture);
    // A texture that continues past its edges can show anywhere, so it gets a box large enough
    // that only the window bounds it.
    const Box inked =
        bleeds ? Box{-kFarAway, -kFarAway, kFarAway, kFarAway} : carried(ink(texture), m);
    keep(e, dim, masked_box(inked, id + 1, x, y, dim), [&] {
      cairo_pattern_t* p = nullptr;
      if (upright) {
        p = pattern(texture, m, pixel_filter);
        if (bleeds) cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
      } else {
        // While `keep` runs, `cr` draws into the kept image, so its target gives the size to
        // resample and the device box starts at (0, 0).
        cairo_surface_t* target = cairo_get_target(cr);
        p = turned_pattern(texture, m, bleeds, 0, 0, cairo_image_surface_get_width(target),
                           cairo_image_surface_get_height(target));
      }
      through_mask(p, inked, id + 1, x, y, dim);
      cairo_pattern_destroy(p);
    });
  }

  // Text is drawn once into an image of its box in canvas pixels and kept
  // while the text and its look stay the same; the box lands on whole canvas
  // pixels. Text that may leave its box (no-clip flag) is drawn directly.
  void draw_text(const ElementState& e, bool dim) {
    const auto& s = *reinterpret_cast<const ELEMENT_STRING*>(e.header);
    // The text ends at the first NUL, or at the end of the buffer if there is none.
    const std::string_view text(e.text.data(), strnlen(e.text.data(), e.text.size()));
    const double factor = dim ? NIGHT_DIM_FACTOR : 1.0;
    if ((s.draw_text_flags & detail::DT_NOCLIP_BIT) != 0) {
      detail::draw_string(cr, s, s.header.position.x, s.header.position.y, text, factor);
      return;
    }
    if (s.box.x <= 0 || s.box.y <= 0) return;
    // An empty text is still drawn when third_color is not black, because the box can then show
    // something.
    if (text.empty() && (s.third_color & 0xFFFFFFu) == 0) return;
    // Rounds up so the last partial pixel has room: a box 33 wide at scale 1.5 needs 49.5 and gets
    // 50.
    const int w = static_cast<int>(std::ceil(s.box.x * at.scale_x));
    const int h = static_cast<int>(std::ceil(s.box.y * at.scale_y));
    if (w < 1 || h < 1 || w > 16384 || h > 16384) return;
    TextImage& t = texts[e.header];
    if (t.surface == nullptr || t.text != text || t.dim != dim || t.scale_x != at.scale_x ||
        t.scale_y != at.scale_y || !same_look(t.record, s)) {
      if (t.surface == nullptr || cairo_image_surface_get_width(t.surface) != w ||
          cairo_image_surface_get_height(t.surface) != h) {
        if (t.surface != nullptr) cairo_surface_destroy(t.surface);
        t.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
      }
      cairo_t* tc = cairo_create(t.surface);
      cairo_set_operator(tc, CAIRO_OPERATOR_CLEAR);
      cairo_paint(tc);
      cairo_set_operator(tc, CAIRO_OPERATOR_OVER);
      // Only the scale is taken over from the canvas. The text's origin is the image's corner, so
      // its position plays no part in the image.
      cairo_scale(tc, at.scale_x, at.scale_y);
      detail::set_text_options(tc);
      detail::draw_string(tc, s, 0, 0, text, factor);
      const cairo_status_t status = cairo_status(tc);
      cairo_destroy(tc);
      if (status != CAIRO_STATUS_SUCCESS) {
        throw HostError(std::string("drawing text failed: ") + cairo_status_to_string(status));
      }
      cairo_surface_flush(t.surface);
      t.text.assign(text);
      t.record = s;
      t.dim = dim;
      t.scale_x = at.scale_x;
      t.scale_y = at.scale_y;
    }
    double x = s.header.position.x;
    double y = s.header.position.y;
    cairo_user_to_device(cr, &x, &y);
    cairo_save(cr);
    cairo_identity_matrix(cr);
    // Rounding to a whole pixel lets the image be copied unchanged, so the letters look the same
    // wherever the box is placed.
    cairo_set_source_surface(cr, t.surface, std::floor(x + 0.5), std::floor(y + 0.5));
    cairo_rectangle(cr, std::floor(x + 0.5), std::floor(y + 0.5), w, h);
    cairo_fill(cr);
    cairo_restore(cr);
  }
};

GaugeRenderer::GaugeRenderer(BitmapLookup bitmaps) : impl_(std::make_unique<Impl>()) {
  // The lookup may be empty; every id then counts as having no bitmap.
  impl_->lookup = std::move(bitmaps);
}

// Defined here, after Impl, because unique_ptr needs the complete type to destroy it.
GaugeRenderer::~GaugeRenderer() = default;

// Paints elements from index `first` on, in order, so later ones cover earlier ones; a `first`
// past the end draws none. The surfaces and kept images of earlier calls are reused, while the
// per-call state is set anew below.
void GaugeRenderer::draw(Canvas& canvas, std::span<const ElementState> elements, int gauge_width,
                         int gauge_height, const Placement& at, const DrawOptions& options,
                         std::size_t first) {
  // NaN fails the first tests. A positive scale is what lets snap divide by it.
  if (!(at.scale_x > 0) || !(at.scale_y > 0) || !std::isfinite(at.scale_x) ||
      !std::isfinite(at.scale_y)) {
    throw HostError("gauge scale must be a positive number");
  }
  Impl& r = *impl_;
  cairo_t* cr = cairo_create(canvas.surface());
  r.cr = cr;
  r.at = at;
  r.target_w = canvas.width();
  r.target_h = canvas.height();
  r.night = options.night;
  r.pixel_filter = is_integer_scale(at.scale_x) && is_integer_scale(at.scale_y)
                       ? CAIRO_FILTER_NEAREST
                       : CAIRO_FILTER_BILINEAR;
  // Maps gauge point p to at + p * scale, the same rule snap uses.
  cairo_translate(cr, at.x, at.y);
  cairo_scale(cr, at.scale_x, at.scale_y);
  // A gauge without a size is drawn unclipped.
  if (gauge_width > 0 && gauge_height > 0) {
    cairo_rectangle(cr, 0, 0, gauge_width, gauge_height);
    cairo_clip(cr);
  }
  detail::set_text_options(cr);
  for (std::size_t i = first; i < elements.size(); ++i) {
    const ElementState& e = elements[i];
    // Hidden elements are skipped before any bitmap is looked up.
    if (e.header == nullptr || (e.header->image_flags & IMAGE_HIDDEN) != 0) continue;
    const bool dim = r.dimmed(*e.header);
    switch (e.kind) {
      case ElementKind::StaticImage:
        r.draw_static(e, dim);
        break;
      case ElementKind::Needle:
        r.draw_needle(e, dim);
        break;
      case ElementKind::String:
        r.draw_text(e, dim);
        break;
      case ElementKind::Slider:
        r.draw_slider(e, dim);
        break;
      case ElementKind::Icon:
        r.draw_icon(e, dim);
        break;
      case ElementKind::MovingImage:
        r.draw_moving_image(e, dim);
        break;
      case ElementKind::Sprite:
        r.draw_sprite(e, dim);
        break;
    }
  }
  // A cairo context keeps its first error, so one check after the loop covers the drawing calls
  // made on it. It must be read before the context is destroyed.
  const cairo_status_t status = cairo_status(cr);
  cairo_destroy(cr);
  // The context is gone, so the shared state must not point to it any longer.
  r.cr = nullptr;
  cairo_surface_flush(canvas.surface());
  if (status != CAIRO_STATUS_SUCCESS) {
    throw HostError(std::string("drawing failed: ") + cairo_status_to_string(status));
  }
}

Canvas render_gauge(const Gauge& gauge, double scale, const DrawOptions& options) {
  if (!(scale > 0) || !std::isfinite(scale)) throw HostError("scale must be a positive number");
  if (gauge.width() <= 0 || gauge.height() <= 0) {
    throw HostError("gauge '" + gauge.module().name() + "' has no background bitmap to size it");
  }
  // A scale so small that a side rounds to 0 passes the checks above and is refused by the Canvas
  // constructor.
  Canvas canvas(static_cast<int>(std::lround(gauge.width() * scale)),
                static_cast<int>(std::lround(gauge.height() * scale)));
  const Module& module = gauge.module();
  // The lookup holds a reference to the module, which the gauge must keep alive until the drawing
  // is done. The renderer is local, so no cached image carries over to the next call.
  GaugeRenderer renderer([&module](std::uint32_t id) { return module.bitmap(id); });
  renderer.draw(canvas, gauge.elements(), gauge.width(), gauge.height(),
                Placement{0, 0, scale, scale}, options);
  return canvas;
}

}  // namespace panelhost::render
