// The BMP writer and the colour reduction behind every module bitmap.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "artwork/image.h"

namespace {

using art::Image;
using art::Rgb;

std::uint32_t u32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}
std::uint32_t u16(const std::vector<std::uint8_t>& b, std::size_t at) {
  return b[at] | (b[at + 1] << 8);
}

Image image_of(int w, int h, std::vector<std::uint32_t> pixels) {
  return Image{w, h, std::move(pixels)};
}

// More than 256 colours: a gradient plus the near-black colours that must not
// be confused with transparent black or a mask window.
Image crowded_image() {
  Image img{64, 64, {}};
  std::uint32_t seed = 12345;
  for (int i = 0; i < 64 * 64; ++i) {
    seed = seed * 1103515245u + 12345u;
    img.pixels.push_back(seed >> 8 & 0xFFFFFF);
  }
  const std::uint32_t specials[] = {0x000000, 0x010101, 0x080808, 0x010000, 0x000001,
                                    0x010102, 0x020202, 0x000100, 0x090909, 0x070808};
  for (std::size_t i = 0; i < std::size(specials); ++i) {
    for (int k = 0; k < 40; ++k) img.pixels[i * 300 + k] = specials[i];
  }
  return img;
}

TEST(BmpWriter, HeadersDescribeAnEightBitBottomUpBitmap) {
  // 5 pixels wide: each row is padded to 8 bytes.
  Image img = image_of(5, 2,
                       {0x000000, 0x010101, 0xFF0000, 0x00FF00, 0x0000FF,  // top row
                        0xFFFFFF, 0x080808, 0x123456, 0x000000, 0x010101});
  art::Palettised p = art::quantise(img, {});
  std::vector<std::uint8_t> bmp = art::encode_bmp8(p);

  ASSERT_EQ(bmp.size(), 14u + 40u + 1024u + 2u * 8u);
  EXPECT_EQ(bmp[0], 'B');
  EXPECT_EQ(bmp[1], 'M');
  EXPECT_EQ(u32(bmp, 2), bmp.size());
  EXPECT_EQ(u32(bmp, 10), 14u + 40u + 1024u);  // pixel data offset
  EXPECT_EQ(u32(bmp, 14), 40u);                // BITMAPINFOHEADER
  EXPECT_EQ(static_cast<std::int32_t>(u32(bmp, 18)), 5);
  EXPECT_EQ(static_cast<std::int32_t>(u32(bmp, 22)), 2);  // positive: bottom-up
  EXPECT_EQ(u16(bmp, 26), 1u);
  EXPECT_EQ(u16(bmp, 28), 8u);
  EXPECT_EQ(u32(bmp, 30), 0u);  // uncompressed
  EXPECT_EQ(u32(bmp, 34), 16u);
  EXPECT_EQ(u32(bmp, 46), 256u);

  // The first stored row is the bottom one; palette entries are B, G, R, 0.
  const std::size_t data = 1078;
  auto colour_at = [&](std::size_t offset) {
    std::size_t e = 54 + 4u * bmp[offset];
    return (std::uint32_t{bmp[e + 2]} << 16) | (bmp[e + 1] << 8) | bmp[e];
  };
  EXPECT_EQ(colour_at(data + 0), 0xFFFFFFu);
  EXPECT_EQ(colour_at(data + 2), 0x123456u);
  EXPECT_EQ(colour_at(data + 8 + 2), 0xFF0000u);
  for (std::size_t pad = 5; pad < 8; ++pad) EXPECT_EQ(bmp[data + pad], 0);
  // Pure black is palette entry 0.
  EXPECT_EQ(bmp[data + 3], 0);
  EXPECT_EQ(bmp[data + 8], 0);
}

TEST(BmpWriter, FewColoursRoundTripExactly) {
  Image img = image_of(
      3, 3,
      {0x000000, 0x010101, 0x080808, 0x0B0D0C, 0xFFFFFF, 0xFF8C00, 0x3A84D6, 0x885828, 0x000000});
  Image back;
  ASSERT_TRUE(art::decode_bmp(art::encode_bmp8(art::quantise(img, {})), back));
  EXPECT_EQ(back.width, 3);
  EXPECT_EQ(back.height, 3);
  EXPECT_EQ(back.pixels, img.pixels);
}

TEST(BmpWriter, TwentyFourBitRoundTripsExactly) {
  Image img = crowded_image();
  std::vector<std::uint8_t> bmp = art::encode_bmp24(img);
  EXPECT_EQ(u16(bmp, 28), 24u);
  EXPECT_EQ(u32(bmp, 10), 54u);
  Image back;
  ASSERT_TRUE(art::decode_bmp(bmp, back));
  EXPECT_EQ(back.pixels, img.pixels);
}

TEST(BmpWriter, DecodeRejectsTruncatedFiles) {
  std::vector<std::uint8_t> bmp = art::encode_bmp8(art::quantise(crowded_image(), {}));
  Image back;
  bmp.resize(bmp.size() - 1);
  EXPECT_FALSE(art::decode_bmp(bmp, back));
  bmp.resize(20);
  EXPECT_FALSE(art::decode_bmp(bmp, back));
}

TEST(Quantise, KeepsKeyColoursAndNeverTurnsOtherPixelsIntoThem) {
  Image img = crowded_image();
  const Rgb key{8, 8, 8};
  art::Palettised p = art::quantise(img, std::vector<Rgb>{key});
  ASSERT_LE(p.palette.size(), 256u);
  EXPECT_EQ(p.palette[0], (Rgb{0, 0, 0}));

  Image out = art::expand(p);
  ASSERT_EQ(out.pixels.size(), img.pixels.size());
  for (std::size_t i = 0; i < img.pixels.size(); ++i) {
    const std::uint32_t in = img.pixels[i];
    const std::uint32_t got = out.pixels[i];
    SCOPED_TRACE(testing::Message() << "pixel " << i << " in " << std::hex << in << " out " << got);
    for (std::uint32_t exact : {0x000000u, 0x010101u, 0x080808u}) {
      // An exact key colour stays itself, and nothing else becomes it.
      ASSERT_EQ(in == exact, got == exact);
    }
  }
}

TEST(Quantise, ReducesTheRestToNearbyColours) {
  Image img = crowded_image();
  Image out = art::expand(art::quantise(img, {}));
  std::set<std::uint32_t> colours(out.pixels.begin(), out.pixels.end());
  EXPECT_LE(colours.size(), 256u);
  double error = 0;
  for (std::size_t i = 0; i < img.pixels.size(); ++i) {
    for (int shift : {0, 8, 16}) {
      error += std::abs(static_cast<int>(img.pixels[i] >> shift & 0xFF) -
                        static_cast<int>(out.pixels[i] >> shift & 0xFF));
    }
  }
  // Random colours are the worst case; a mean channel error below 16 of 255
  // still means every pixel found a real neighbour.
  EXPECT_LT(error / (3.0 * img.pixels.size()), 16.0);
}

TEST(Quantise, FlatAreasSurviveExactlyBesideAGradient) {
  // A 300-step gradient next to a large flat panel colour.
  Image img{300, 20, {}};
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 300; ++x) {
      img.pixels.push_back(y < 10 ? 0x2A3F55u
                                  : static_cast<std::uint32_t>((x * 255 / 299) << 8 | 40));
    }
  }
  Image out = art::expand(art::quantise(img, {}));
  for (int x = 0; x < 300; ++x) EXPECT_EQ(out.at(x, 3), 0x2A3F55u);
}

TEST(Quantise, IsDeterministic) {
  Image img = crowded_image();
  EXPECT_EQ(art::encode_bmp8(art::quantise(img, {})), art::encode_bmp8(art::quantise(img, {})));
}

}  // namespace
