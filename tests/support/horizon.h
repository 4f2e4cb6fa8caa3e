// Reading an attitude instrument's horizon from a rendered picture: the sky's
// blue, the ground's brown and the row where one meets the other.
#pragma once

#include <cstdint>
#include <optional>

#include "panelhost/render.h"

namespace panelhost::testing {

inline bool sky(std::uint32_t rgb) {
  const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return b > r + 40 && b > 60 && g < b;
}

// Brown, not the yellow or orange of the aircraft symbols drawn over it.
inline bool ground(std::uint32_t rgb) {
  const int r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
  return r > b + 30 && r > 60 && r < 220 && g < r - 25 && g + 10 > b && b < 110;
}

// The row where the sky meets the ground in column x, scanning down from
// `top` to `bottom` (the first ground pixel after sky was seen).
inline std::optional<int> horizon_row(const render::Canvas& c, int x, int top, int bottom) {
  bool seen_sky = false;
  for (int y = top; y < bottom; ++y) {
    const std::uint32_t p = c.rgb(x, y);
    if (sky(p)) seen_sky = true;
    if (seen_sky && ground(p)) return y;
  }
  return std::nullopt;
}

}  // namespace panelhost::testing
