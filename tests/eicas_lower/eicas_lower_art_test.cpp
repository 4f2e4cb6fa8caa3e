// Lower EICAS bitmaps as the module carries them, and the trim needles as the
// renderer draws them.
#include <gtest/gtest.h>

#include <cstdint>

#include "gauge_fixture.h"
#include "panelhost/render.h"

namespace {

using panelhost::render::Canvas;

constexpr std::uint32_t kScreen = 0x000201;
constexpr std::uint32_t kOverlay = 0x0B0D0C;

TEST(EicasLowerArt, BitmapSizesAndKeyColours) {
  paneltest::LoadedGauge g("eicas_lower");
  const panelhost::Module& m = g.gauge->module();
  struct Size {
    std::uint32_t id;
    int width, height;
  };
  for (Size s : {Size{0x100, 181, 226}, Size{0x1100, 181, 226}, Size{0x1200, 17, 3},
                 Size{0x1300, 26, 13}, Size{0x1400, 34, 3}, Size{0x1700, 181, 226}}) {
    SCOPED_TRACE(s.id);
    const panelhost::Bitmap* b = m.bitmap(s.id);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, s.width);
    EXPECT_EQ(b->height, s.height);
  }
  // Two-frame icons carry their first frame only.
  EXPECT_EQ(m.bitmap(0x1101), nullptr);
  EXPECT_EQ(m.bitmap(0x1701), nullptr);

  const panelhost::Bitmap& background = *m.bitmap(0x100);
  for (std::uint32_t p : background.pixels) ASSERT_EQ(p, 0u);
  const panelhost::Bitmap& overlay = *m.bitmap(0x1700);
  for (std::uint32_t p : overlay.pixels) ASSERT_EQ(p, kOverlay);

  // Needles: one line along the middle row; the aileron needle covers with
  // near-black above and below and carries a white mark.
  const panelhost::Bitmap& line = *m.bitmap(0x1200);
  const panelhost::Bitmap& aileron = *m.bitmap(0x1400);
  for (int x = 0; x < 17; ++x) {
    EXPECT_EQ(line.at(x, 0), 0u);
    EXPECT_EQ(line.at(x, 1), 0x00E400u);
    EXPECT_EQ(line.at(x, 2), 0u);
  }
  for (int x = 0; x < 34; ++x) {
    EXPECT_EQ(aileron.at(x, 0), kScreen);
    EXPECT_EQ(aileron.at(x, 1), x == 17 ? 0xFFFFFFu : 0x00FF00u);
    EXPECT_EQ(aileron.at(x, 2), kScreen);
  }

  // The screen: near-black, transparent in its corners and round the EGT dials.
  const panelhost::Bitmap& art = *m.bitmap(0x1100);
  EXPECT_EQ(art.at(60, 60), kScreen);
  EXPECT_EQ(art.at(0, 0), 0u);
  EXPECT_EQ(art.at(180, 225), 0u);
  EXPECT_EQ(art.at(50, 150), 0u);
}

// Pixels of the needle's green inside a box of the rendered gauge.
int needle_pixels(const Canvas& c, int x0, int y0, int x1, int y1) {
  int n = 0;
  for (int y = y0; y <= y1; ++y) {
    for (int x = x0; x <= x1; ++x) {
      const std::uint32_t p = c.rgb(x, y);
      if ((p >> 8 & 0xFF) > 150 && (p >> 16 & 0xFF) < 60) ++n;
    }
  }
  return n;
}

TEST(EicasLowerArt, TrimNeedlesPointAtTheirCalibration) {
  paneltest::LoadedGauge g("eicas_lower");
  g.host.set_named("display", 1);
  auto render = [&](double aileron, double rudder) {
    g.host.set_var(785, aileron);
    g.host.set_var(787, rudder);
    g.gauge->cycle();
    g.host.set_named("display", 1);
    g.gauge->cycle();
    return panelhost::render::render_gauge(*g.gauge);
  };
  // At 0 the aileron needle points right of its pivot (120, 45) and the rudder
  // needle straight down from (140, 91).
  Canvas centred = render(0, 0);
  EXPECT_GE(needle_pixels(centred, 124, 40, 134, 49), 6);
  EXPECT_GE(needle_pixels(centred, 136, 95, 144, 105), 6);
  // At +0.17 both have swung away: the aileron needle down-right, the rudder
  // needle towards NL.
  Canvas deflected = render(0.17, 0.17);
  EXPECT_LE(needle_pixels(deflected, 128, 40, 134, 46), 1);
  EXPECT_LE(needle_pixels(deflected, 138, 98, 143, 105), 1);
  EXPECT_GE(needle_pixels(deflected, 124, 49, 130, 57), 3);
  EXPECT_GE(needle_pixels(deflected, 127, 94, 136, 101), 3);
}

TEST(EicasLowerArt, OverlayCoversTheWholeGaugeWhileOff) {
  paneltest::LoadedGauge g("eicas_lower");
  g.host.set_var(323, 1);
  g.gauge->cycle();
  g.gauge->cycle();
  Canvas c = panelhost::render::render_gauge(*g.gauge);
  for (int y = 0; y < c.height(); ++y) {
    // The near-black cover is drawn in the screens' one black.
    for (int x = 0; x < c.width(); ++x) {
      ASSERT_EQ(c.rgb(x, y), panelhost::render::DISPLAY_BLACK) << x << "," << y;
    }
  }
}

}  // namespace
