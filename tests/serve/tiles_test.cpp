#include "panelhost/serve/tiles.h"

#include <gtest/gtest.h>
#include <png.h>

#include <vector>

#include "panelhost/render.h"

namespace {

using panelhost::render::Canvas;
using panelhost::serve::frame_message;
using panelhost::serve::TileGrid;

std::uint32_t decoded_pixel(const panelhost::serve::Bytes& png, int x, int y) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
  image.format = PNG_FORMAT_RGB;
  std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr));
  const std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * image.width + x) * 3;
  return static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
}

TEST(TileGrid, OnlyChangedCellsAreEncodedAndSent) {
  Canvas canvas(300, 200);  // 3 x 2 cells of 128, the last column and row cut short
  canvas.fill(0x203040);
  TileGrid grid(128);
  std::size_t encoded = 0;
  auto first = grid.update(canvas, 1.0, 1, &encoded);
  EXPECT_EQ(encoded, 6u);
  ASSERT_EQ(first->tiles.size(), 6u);
  EXPECT_EQ(first->tiles[5].w, 300 - 256);
  EXPECT_EQ(first->tiles[5].h, 200 - 128);

  // Nothing changed: nothing encoded, every cell shared.
  auto same = grid.update(canvas, 1.0, 2, &encoded);
  EXPECT_EQ(encoded, 0u);
  EXPECT_TRUE(frame_message(first.get(), *same, 7, 0).empty());

  // One pixel in the middle-bottom cell.
  canvas.fill_rect(200, 150, 1, 1, 0xFF0000);
  auto next = grid.update(canvas, 1.0, 3, &encoded);
  EXPECT_EQ(encoded, 1u);
  EXPECT_NE(next->tiles[4].data, first->tiles[4].data);
  EXPECT_EQ(next->tiles[0].data, first->tiles[0].data);
  EXPECT_EQ(decoded_pixel(*next->tiles[4].data, 200 - 128, 150 - 128), 0xFF0000u);
  EXPECT_EQ(decoded_pixel(*next->tiles[4].data, 0, 0), 0x203040u);

  // To a client that had the first frame: one tile; to a new one: all six.
  const auto delta = frame_message(first.get(), *next, 7, 0);
  ASSERT_GE(delta.size(), 22u);
  EXPECT_EQ(delta[3], 0);                    // not a restart
  EXPECT_EQ(delta[20] | delta[21] << 8, 1);  // one tile
  const auto whole = frame_message(nullptr, *next, 7, 0);
  EXPECT_EQ(whole[3], 1);
  EXPECT_EQ(whole[20] | whole[21] << 8, 6);

  // An acknowledgement alone is still sent.
  next->acks[7] = 5;
  EXPECT_FALSE(frame_message(next.get(), *next, 7, 4).empty());
  EXPECT_TRUE(frame_message(next.get(), *next, 7, 5).empty());

  // A new size starts over.
  Canvas bigger(400, 200);
  auto resized = grid.update(bigger, 1.0, 4, &encoded);
  EXPECT_EQ(encoded, 8u);
  EXPECT_NE(resized->epoch, next->epoch);
  EXPECT_EQ(frame_message(next.get(), *resized, 7, 5)[3], 1);
}

}  // namespace
