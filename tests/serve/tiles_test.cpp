#include "panelhost/serve/tiles.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <png.h>

#include <vector>

#include "panelhost/error.h"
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

// Every pixel of a tile comes back from a PNG reader as it was, whatever the
// tile's size and place and however well its pixels pack (noise does not).
TEST(EncodePng, ReadsBackExactly) {
  Canvas canvas(300, 200);
  auto* data = cairo_image_surface_get_data(canvas.surface());
  const int stride = cairo_image_surface_get_stride(canvas.surface());
  std::uint32_t seed = 12345;
  for (int y = 0; y < 200; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + y * stride);
    for (int x = 0; x < 300; ++x) {
      seed = seed * 1664525u + 1013904223u;
      // Left: noise; right: flat bands.
      row[x] = 0xFF000000u | (x < 150 ? seed >> 8 : (y / 10 % 2 ? 0x203040u : 0xE0E0E0u));
    }
  }
  cairo_surface_mark_dirty(canvas.surface());
  struct Case {
    int x, y, w, h;
  };
  for (const Case c : {Case{0, 0, 1, 1}, Case{0, 0, 128, 128}, Case{131, 57, 44, 72},
                       Case{0, 0, 300, 200}, Case{299, 199, 1, 1}, Case{10, 3, 1, 150}}) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " at " << c.x << ", " << c.y);
    const auto png = panelhost::serve::encode_png(data, stride, c.x, c.y, c.w, c.h);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size())) << image.message;
    ASSERT_EQ(image.width, static_cast<png_uint_32>(c.w));
    ASSERT_EQ(image.height, static_cast<png_uint_32>(c.h));
    image.format = PNG_FORMAT_RGB;
    std::vector<std::uint8_t> rgb(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) << image.message;
    int wrong = 0;
    for (int y = 0; y < c.h; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + (c.y + y) * stride) + c.x;
      for (int x = 0; x < c.w; ++x) {
        const std::uint8_t* p = rgb.data() + (static_cast<std::size_t>(y) * c.w + x) * 3;
        const std::uint32_t got = static_cast<std::uint32_t>(p[0]) << 16 | p[1] << 8 | p[2];
        wrong += got != (row[x] & 0xFFFFFFu);
      }
    }
    EXPECT_EQ(wrong, 0);
  }
  // An empty tile is refused.
  EXPECT_THROW(panelhost::serve::encode_png(data, stride, 0, 0, 0, 10), panelhost::HostError);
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
