// Rendered artwork, colour reduction and the BMP files the modules carry.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "artwork/art.h"

namespace art {

// Pixels 0x00RRGGBB, top row first.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// An image reduced to at most 256 colours.
struct Palettised {
  int width = 0;
  int height = 0;
  std::vector<Rgb> palette;           // palette[0] is always pure black
  std::vector<std::uint8_t> indices;  // top row first
};

// Draws one registered bitmap on a pure black canvas.
Image render(const BitmapDef& def);

// Reduces an image to at most 256 colours. See image.cpp for the rules; in
// short: pure black, RGB 1,1,1 and `keys` stay exact, no other colour ever
// becomes one of them, and an image of at most 256 colours is kept exactly.
Palettised quantise(const Image& image, std::span<const Rgb> keys);

// The palettised image expanded back to pixels.
Image expand(const Palettised& p);

// BMP files: BITMAPFILEHEADER + BITMAPINFOHEADER, bottom-up, uncompressed,
// rows padded to 4 bytes. 8-bit ones carry a full 256-entry palette.
std::vector<std::uint8_t> encode_bmp8(const Palettised& p);
std::vector<std::uint8_t> encode_bmp24(const Image& image);

// Reads back what the encoders write (8 and 24-bit, bottom-up). Returns false
// on anything else.
bool decode_bmp(std::span<const std::uint8_t> bytes, Image& out);

// The BMP file bytes of a registered bitmap.
std::vector<std::uint8_t> bmp_file(const BitmapDef& def);

// A PNG preview, each pixel `scale` x `scale`, transparent pixels shown as a
// grey checkerboard. Returns false if the file could not be written.
bool write_png_preview(const Image& image, int scale, const std::string& path);

}  // namespace art
