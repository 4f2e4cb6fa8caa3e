/*
 * Turns PNG files and drawn canvases into plain pixel arrays and measures how far two such
 * pictures differ. Both sources pass through one copying helper, so they arrive in the same
 * premultiplied 32-bit form and can be compared channel by channel. The comparison gives counts
 * and a verdict against the caller's limits; the difference picture shows the same result as an
 * image. Both walk the larger width and height of the two pictures, so an area that only one
 * covers still counts.
 */
#include "panelhost/compare.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "panelhost/error.h"
#include "panelhost/quote.h"

namespace panelhost::render {

namespace {

// Cairo may pad its rows, so the stride can exceed width * 4. Copying row by row drops the padding
// and leaves pixel (x, y) at index y * width + x, which the lookup below relies on.
Picture copy_pixels(cairo_surface_t* s) {
  Picture out;
  cairo_surface_flush(s);
  out.width = cairo_image_surface_get_width(s);
  out.height = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  const unsigned char* data = cairo_image_surface_get_data(s);
  out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  for (int y = 0; y < out.height; ++y) {
    std::memcpy(out.pixels.data() + static_cast<std::size_t>(y) * out.width,
                data + static_cast<std::size_t>(y) * stride,
                static_cast<std::size_t>(out.width) * 4);
  }
  return out;
}

// The pixel at (x, y), or nothing outside the picture.
std::optional<std::uint32_t> at(const Picture& p, int x, int y) {
  // Only the upper bounds are tested: callers count x and y up from 0.
  if (x >= p.width || y >= p.height) return std::nullopt;
  return p.pixels[static_cast<std::size_t>(y) * p.width + x];
}

}  // namespace

Picture read_picture(const std::filesystem::path& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    throw HostError("no picture " + quote(file.string()) + ": not a file");
  }
  cairo_surface_t* s = cairo_image_surface_create_from_png(file.string().c_str());
  const cairo_status_t status = cairo_surface_status(s);
  // Cairo reports a failed load through the status of the surface it returns, not by a null
  // pointer, and that surface must still be destroyed.
  if (status != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    throw HostError("cannot read the picture " + quote(file.string()) + ": " +
                    cairo_status_to_string(status));
  }
  if (cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) {
    // An opaque PNG loads as RGB24, whose unused byte is not an alpha: draw it
    // onto an ARGB surface so every pixel carries alpha 255.
    cairo_surface_t* argb = cairo_image_surface_create(
        CAIRO_FORMAT_ARGB32, cairo_image_surface_get_width(s), cairo_image_surface_get_height(s));
    cairo_t* cr = cairo_create(argb);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    s = argb;
  }
  Picture out = copy_pixels(s);
  cairo_surface_destroy(s);
  return out;
}

Picture picture_of(const Canvas& canvas) { return copy_pixels(canvas.surface()); }

// The largest difference over the four bytes, alpha included: 0xFF102030 against 0xFF152030 gives
// 5, from the red byte.
int channel_difference(std::uint32_t a, std::uint32_t b) {
  int worst = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                     static_cast<int>((b >> shift) & 0xFF)));
  }
  return worst;
}

Comparison compare_pictures(const Picture& actual, const Picture& expected,
                            const CompareLimits& limits) {
  Comparison c;
  c.same_size = actual.width == expected.width && actual.height == expected.height;
  const int width = std::max(actual.width, expected.width);
  const int height = std::max(actual.height, expected.height);
  c.pixels = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto a = at(actual, x, y);
      const auto e = at(expected, x, y);
      // A pixel that only one picture has counts as the largest possible difference.
      const int d = a && e ? channel_difference(*a, *e) : 255;
      c.worst_channel = std::max(c.worst_channel, d);
      if (d > limits.channel_threshold) ++c.differing;
    }
  }
  // The share of pixels is rounded down: a tolerance of 0.01 over 250 pixels gives 2.5, so 2 may
  // differ. A fixed limit can only lower that number.
  double allowed = std::floor(limits.tolerance * static_cast<double>(c.pixels));
  if (limits.most_differing)
    allowed = std::min(allowed, static_cast<double>(*limits.most_differing));
  c.allowed = static_cast<std::size_t>(std::max(allowed, 0.0));
  // Pictures of different sizes do not match, however generous the tolerance.
  c.matches = c.same_size && c.differing <= c.allowed;
  return c;
}

Canvas difference_picture(const Picture& actual, const Picture& expected, int channel_threshold) {
  // At least 1 x 1, because Canvas throws for a side of 0.
  const int width = std::max({actual.width, expected.width, 1});
  const int height = std::max({actual.height, expected.height, 1});
  Canvas out(width, height);
  cairo_surface_t* s = out.surface();
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      const auto a = at(actual, x, y);
      const auto e = at(expected, x, y);
      if (!a || !e) {
        // Magenta marks a pixel that only one picture has, red one that differs by more than the
        // threshold.
        row[x] = 0xFFFF00FFu;
      } else if (channel_difference(*a, *e) > channel_threshold) {
        row[x] = 0xFFFF0000u;
      } else {
        // The reference's brightness, faded toward white so the red stands out.
        const std::uint32_t p = *e;
        const int grey =
            static_cast<int>((((p >> 16) & 0xFF) * 3 + ((p >> 8) & 0xFF) * 6 + (p & 0xFF)) / 10);
        // Maps brightness 0..255 to 160..255: black becomes 160, 128 becomes 207 and white stays
        // 255.
        const auto v = static_cast<std::uint32_t>(160 + grey * 95 / 255);
        row[x] = 0xFF000000u | v << 16 | v << 8 | v;
      }
    }
  }
  // The pixels were written behind Cairo's back, so it must be told before the surface is used
  // again.
  cairo_surface_mark_dirty(s);
  return out;
}

}  // namespace panelhost::render
