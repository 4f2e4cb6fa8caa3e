/*
 * Decodes a Windows bitmap held in memory, with or without its 14-byte file header, into rows of
 * 0x00RRGGBB pixels stored top row first. decode_bmp checks the header fields, loads the palette
 * for depths up to 8 bits, then copies the rows. The little-endian readers check no bounds
 * themselves, so each read relies on a size test made before it. Input it cannot decode ends in a
 * HostError thrown through bad, and no partly filled bitmap is returned.
 */
#include "panelhost/bitmap.h"

#include <cstring>
#include <string>

#include "panelhost/error.h"

namespace panelhost {
namespace {

std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t le16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

[[noreturn]] void bad(const std::string& why) { throw HostError("bad bitmap: " + why); }

}  // namespace

Bitmap decode_bmp(std::span<const std::uint8_t> bytes) {
  std::size_t dib = 0;
  std::size_t pixel_offset = 0;
  bool have_offset = false;
  if (bytes.size() >= 14 && bytes[0] == 'B' && bytes[1] == 'M') {
    dib = 14;
    pixel_offset = le32(bytes, 10);
    have_offset = true;
  }
  // Covers the fixed-offset reads below: the last, the colour count, ends at dib + 36.
  if (bytes.size() < dib + 40) {
    bad("too short for a bitmap header");
  }
  const std::uint32_t header_size = le32(bytes, dib);
  if (header_size < 40 || dib + header_size > bytes.size()) {
    bad("unsupported header size " + std::to_string(header_size));
  }
  const auto width = static_cast<std::int32_t>(le32(bytes, dib + 4));
  const auto raw_height = static_cast<std::int32_t>(le32(bytes, dib + 8));
  const std::uint16_t bpp = le16(bytes, dib + 14);
  const std::uint32_t compression = le32(bytes, dib + 16);
  std::uint32_t colours = le32(bytes, dib + 32);
  // INT32_MIN has no positive counterpart, so it must not reach the negation below. The 16384 caps
  // limit the output to 2^28 pixels.
  if (width <= 0 || raw_height == 0 || raw_height == INT32_MIN || width > 16384 ||
      raw_height > 16384 || raw_height < -16384) {
    bad("unsupported size");
  }
  const bool bottom_up = raw_height > 0;
  const int height = bottom_up ? raw_height : -raw_height;
  if (compression != 0 && !(compression == 3 && bpp == 32)) {
    bad("compressed bitmaps are not supported");
  }
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) {
    bad("unsupported bit depth " + std::to_string(bpp));
  }
  std::size_t palette_at = dib + header_size;
  if (compression == 3 && header_size == 40) {
    palette_at += 12;  // the three channel masks
  }
  // Entries past the colour count stay 0, so a pixel that indexes one comes out black.
  std::uint32_t palette[256] = {};
  if (bpp <= 8) {
    const std::uint32_t max_colours = 1u << bpp;
    // A count of 0 means a full palette: at 4 bits, 16 entries or 64 bytes.
    if (colours == 0 || colours > max_colours) {
      colours = max_colours;
    }
    if (palette_at + colours * 4 > bytes.size()) {
      bad("palette runs past the end");
    }
    for (std::uint32_t i = 0; i < colours; ++i) {
      const std::size_t p = palette_at + i * 4;
      palette[i] = static_cast<std::uint32_t>(bytes[p + 2]) << 16 |
                   static_cast<std::uint32_t>(bytes[p + 1]) << 8 | bytes[p];
    }
    palette_at += colours * 4;
  }
  if (!have_offset) {
    pixel_offset = palette_at;
  }
  // Rows are padded to 4 bytes: 5 pixels at 24 bits need 15 bytes and take 16.
  const std::size_t stride = ((static_cast<std::size_t>(width) * bpp + 31) / 32) * 4;
  // The first test keeps the subtraction in the second from wrapping.
  if (pixel_offset > bytes.size() || stride * height > bytes.size() - pixel_offset) {
    bad("pixel data runs past the end");
  }
  Bitmap out;
  out.width = width;
  out.height = height;
  out.pixels.resize(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    // Bottom-up files store the last row first: with height 3, y 0 reads stored row 2.
    const std::size_t row = pixel_offset + stride * (bottom_up ? height - 1 - y : y);
    for (int x = 0; x < width; ++x) {
      std::uint32_t px = 0;
      switch (bpp) {
        case 1:
          // The leftmost pixel is the highest bit: x 10 is byte 1, shifted right by 5.
          px = palette[(bytes[row + x / 8] >> (7 - x % 8)) & 1];
          break;
        case 4:
          px = palette[(bytes[row + x / 2] >> (x % 2 == 0 ? 4 : 0)) & 0xF];
          break;
        case 8:
          px = palette[bytes[row + x]];
          break;
        case 24:
        case 32: {
          const std::size_t p = row + static_cast<std::size_t>(x) * (bpp / 8);
          px = static_cast<std::uint32_t>(bytes[p + 2]) << 16 |
               static_cast<std::uint32_t>(bytes[p + 1]) << 8 | bytes[p];
          break;
        }
        default:
          break;
      }
      out.pixels[static_cast<std::size_t>(y) * width + x] = px;
    }
  }
  return out;
}

}  // namespace panelhost
