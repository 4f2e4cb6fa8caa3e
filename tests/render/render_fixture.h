// Hand-built element chains and bitmaps for renderer tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "panelhost/render.h"

namespace rendertest {

using panelhost::Bitmap;
using panelhost::ElementKind;
using panelhost::ElementState;
using panelhost::render::Canvas;
using panelhost::render::DrawOptions;
using panelhost::render::GaugeRenderer;
using panelhost::render::Placement;

inline Bitmap solid(int w, int h, std::uint32_t rgb) {
  Bitmap b;
  b.width = w;
  b.height = h;
  b.pixels.assign(static_cast<std::size_t>(w) * h, rgb);
  return b;
}

// Rows lie one after another, so pixel (x, y) is at y * width + x. Nothing checks the range: in a
// 30-wide bitmap x = 30 would write the first pixel of the next row.
inline void put(Bitmap& b, int x, int y, std::uint32_t rgb) {
  b.pixels[static_cast<std::size_t>(y) * b.width + x] = rgb;
}

inline void box(Bitmap& b, int x0, int y0, int w, int h, std::uint32_t rgb) {
  for (int y = y0; y < y0 + h; ++y) {
    for (int x = x0; x < x0 + w; ++x) put(b, x, y, rgb);
  }
}

inline ELEMENT_HEADER header(std::uint32_t type, std::int32_t bitmap, PIXPOINT position,
                             PIXPOINT offset = {0, 0}, bool bright = true) {
  ELEMENT_HEADER h{};
  h.element_type = type;
  h.resource_id = bitmap;
  h.position = position;
  h.offset = offset;
  h.image_flags = IMAGE_FLAGS_AT_LOAD | (bright ? IMAGE_BRIGHT : 0);
  return h;
}

// The state keeps a pointer to the header, so the header must outlive it, and flags changed on the
// header later show in a chain already built.
inline ElementState state(ELEMENT_HEADER& h, ElementKind kind, std::vector<double> values = {},
                          const char* text = nullptr) {
  ElementState s;
  s.header = &h;
  s.kind = kind;
  s.value_count = static_cast<int>(values.size());
  for (std::size_t i = 0; i < values.size() && i < 3; ++i) s.values[i] = values[i];
  if (text != nullptr) std::strncpy(s.text.data(), text, s.text.size() - 1);
  return s;
}

// A gauge area with its bitmaps; draws chains onto a fresh canvas.
struct Scene {
  int width = 100;
  int height = 100;
  std::map<std::uint32_t, Bitmap> bitmaps;

  // Each call starts a new renderer, so no image kept from an earlier draw can affect the result.
  // The canvas is the gauge size times scale, cut to whole pixels.
  Canvas draw(const std::vector<ElementState>& chain, DrawOptions options = {},
              double scale = 1.0) {
    Canvas c(static_cast<int>(width * scale), static_cast<int>(height * scale));
    // An unknown id gives null, which is how a test leaves a frame or mask without a bitmap. The
    // pointers lead into the map, so bitmaps must not be erased while a draw runs.
    GaugeRenderer r([this](std::uint32_t id) -> const Bitmap* {
      auto it = bitmaps.find(id);
      return it == bitmaps.end() ? nullptr : &it->second;
    });
    r.draw(c, chain, width, height, Placement{0, 0, scale, scale}, options);
    return c;
  }
};

// The rgb of a canvas pixel.
inline std::uint32_t at(const Canvas& c, int x, int y) { return c.rgb(x, y); }

}  // namespace rendertest
