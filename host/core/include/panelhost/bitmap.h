#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace panelhost {

// A decoded module bitmap, top row first. Pixels are 0x00RRGGBB exactly as
// stored; 0 (pure black) is the transparent colour.
struct Bitmap {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// Decodes a BMP file (with its 14-byte file header) or a bare DIB as Windows
// keeps it in a BITMAP resource: uncompressed 1/4/8-bit palettised, 24 or
// 32-bit, bottom-up or top-down. Throws HostError on anything else.
Bitmap decode_bmp(std::span<const std::uint8_t> bytes);

}  // namespace panelhost
