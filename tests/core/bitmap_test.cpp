/*
 * Builds a tiny palettised bitmap byte by byte and checks how the decoder reads it. The put
 * helpers append little-endian fields, small_bmp joins them into header, palette and padded rows,
 * and both tests pass the result to decode_bmp, whole or cut short.
 */
#include "panelhost/bitmap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "panelhost/error.h"

namespace {

void put32(std::vector<std::uint8_t>& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put16(std::vector<std::uint8_t>& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

// A 3x2 8-bit bitmap, bottom-up, three palette colours.
std::vector<std::uint8_t> small_bmp(bool with_file_header) {
  std::vector<std::uint8_t> dib;
  put32(dib, 40);
  put32(dib, 3);
  put32(dib, 2);
  put16(dib, 1);
  put16(dib, 8);
  put32(dib, 0);
  put32(dib, 0);
  put32(dib, 0);
  put32(dib, 0);
  put32(dib, 3);
  put32(dib, 0);
  for (std::uint32_t c : {0x000000u, 0x010101u, 0x123456u}) put32(dib, c);
  // bottom row first, rows padded to 4 bytes
  for (std::uint8_t v : {2, 2, 2, 0}) dib.push_back(v);
  for (std::uint8_t v : {0, 1, 2, 0}) dib.push_back(v);
  if (!with_file_header) return dib;
  std::vector<std::uint8_t> file = {'B', 'M'};
  put32(file, static_cast<std::uint32_t>(14 + dib.size()));
  put32(file, 0);
  // The pixels start at 66: file header, info header, then three 4-byte colours. With two 4-byte
  // rows the whole file is 74 bytes.
  put32(file, 14 + 40 + 12);
  file.insert(file.end(), dib.begin(), dib.end());
  return file;
}

TEST(Bitmap, DecodesFilesAndBareDibsAlike) {
  for (bool header : {true, false}) {
    auto bmp = panelhost::decode_bmp(small_bmp(header));
    ASSERT_EQ(bmp.width, 3);
    ASSERT_EQ(bmp.height, 2);
    EXPECT_EQ(bmp.at(0, 0), 0x000000u);
    EXPECT_EQ(bmp.at(1, 0), 0x010101u);
    EXPECT_EQ(bmp.at(2, 0), 0x123456u);
    // Row 0 is the top one although it is stored last, so the all-2 bottom row is read at y 1.
    EXPECT_EQ(bmp.at(0, 1), 0x123456u);
  }
}

TEST(Bitmap, RejectsTruncatedData) {
  auto bytes = small_bmp(true);
  // The cuts fall in the file header, in the info header and, at 73 bytes, just before the last
  // padding byte.
  for (std::size_t cut : {std::size_t{10}, std::size_t{30}, bytes.size() - 1}) {
    std::vector<std::uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
    EXPECT_THROW(panelhost::decode_bmp(part), panelhost::HostError) << cut;
  }
}

}  // namespace
