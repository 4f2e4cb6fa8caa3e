// Turned cards keep their lines even: a tick of the navigation display's rose
// and of the primary flight display's heading arc has the same strength and
// width at every angle of the card.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <string>
#include <vector>

#include "gauge_fixture.h"
#include "panelhost/render.h"

namespace {

using panelhost::render::Canvas;
using paneltest::LoadedGauge;

struct Card {
  const char* deliverable;
  const char* element;
  double r0, r1;  // the part of the long ticks measured, clear of the rim and the short ticks
};

// One tick as drawn: its ink (alpha summed over the pixels of a stretch of it,
// weighted by a smooth window along it) and its width (the root-mean-square
// distance of that ink from the tick's middle, across the tick).
struct Tick {
  double ink = 0;
  double width = 0;
};

Tick measure(const Canvas& c, double cx, double cy, double screen_deg, double r0, double r1) {
  const double a = screen_deg * std::numbers::pi / 180;
  const double ux = std::sin(a), uy = -std::cos(a);  // along the tick, outward
  const double vx = std::cos(a), vy = std::sin(a);   // across it
  double ink = 0, across = 0, across2 = 0;
  const int x0 = static_cast<int>(std::floor(cx - r1 - 4)), x1 = static_cast<int>(cx + r1 + 4);
  const int y0 = static_cast<int>(std::floor(cy - r1 - 4)), y1 = static_cast<int>(cy + r1 + 4);
  for (int y = std::max(0, y0); y <= std::min(c.height() - 1, y1); ++y) {
    for (int x = std::max(0, x0); x <= std::min(c.width() - 1, x1); ++x) {
      const double dx = x + 0.5 - cx, dy = y + 0.5 - cy;
      const double along = dx * ux + dy * uy;
      const double off = dx * vx + dy * vy;
      if (along <= r0 || along >= r1 || std::fabs(off) > 3.5) continue;
      // A smooth window along the tick, so that how many pixel centres fall
      // inside a hard-edged stretch does not count.
      const double hann = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (along - r0) / (r1 - r0));
      const double w = hann * c.alpha(x, y) / 255.0;
      ink += w;
      across += w * off;
      across2 += w * off * off;
    }
  }
  Tick t;
  t.ink = ink;
  if (ink > 0) {
    const double mean = across / ink;
    t.width = std::sqrt(std::max(0.0, across2 / ink - mean * mean));
  }
  return t;
}

class TurnedCard : public testing::TestWithParam<Card> {};

TEST_P(TurnedCard, TicksKeepTheirStrengthAndWidthAtEveryAngle) {
  const Card card = GetParam();
  LoadedGauge g(card.deliverable);
  g.gauge->cycle();
  const auto& elements = g.gauge->elements();
  std::size_t i = 0;
  while (i < elements.size() && (elements[i].header->name == nullptr ||
                                 std::string(card.element) != elements[i].header->name)) {
    ++i;
  }
  ASSERT_LT(i, elements.size());
  const auto& sprite = *reinterpret_cast<const ELEMENT_SPRITE*>(elements[i].header);
  const double cx = sprite.header.position.x + sprite.header.offset.x;
  const double cy = sprite.header.position.y + sprite.header.offset.y;
  const panelhost::Module& module = g.gauge->module();

  // Per tick (each printed at its own angle on the texture), the least and
  // most ink and width it shows while the card turns.
  struct Range {
    double ink_lo = 1e9, ink_hi = 0, width_lo = 1e9, width_hi = 0;
    int seen = 0;
  };
  std::vector<Range> ticks(36);
  // A full turn of the card in steps that fall on every phase of the pixels
  // (a card at exactly 0 is upright and drawn pixel for pixel).
  for (double value = 0.35; value < 360; value += 1.7) {
    panelhost::ElementState e = elements[i];
    e.values[0] = 0;
    e.values[1] = 0;
    e.values[2] = value;
    Canvas c(g.gauge->width(), g.gauge->height());
    panelhost::render::GaugeRenderer r([&module](std::uint32_t id) { return module.bitmap(id); });
    r.draw(c, std::span(&e, 1), g.gauge->width(), g.gauge->height(),
           panelhost::render::Placement{0, 0, 1, 1}, {});
    // Positive turns are counterclockwise: the tick printed at bearing b
    // stands at b - turn, clockwise from up.
    const double turn = value * sprite.rotation_scale;
    for (int k = 0; k < 36; ++k) {
      double at = std::fmod(k * 10 - turn + 720.0, 360.0);
      if (at > 180) at -= 360;
      if (std::fabs(at) > 50) continue;
      const Tick t = measure(c, cx, cy, at, card.r0, card.r1);
      Range& range = ticks[k];
      range.ink_lo = std::min(range.ink_lo, t.ink);
      range.ink_hi = std::max(range.ink_hi, t.ink);
      range.width_lo = std::min(range.width_lo, t.width);
      range.width_hi = std::max(range.width_hi, t.width);
      ++range.seen;
    }
  }
  for (int k = 0; k < 36; ++k) {
    const Range& t = ticks[k];
    ASSERT_GT(t.seen, 50) << "bearing " << k * 10;
    ASSERT_GT(t.ink_lo, 0.5) << "bearing " << k * 10;
    EXPECT_LE((t.ink_hi - t.ink_lo) / t.ink_hi, 0.2)
        << "bearing " << k * 10 << ": ink " << t.ink_lo << " to " << t.ink_hi;
    EXPECT_LE((t.width_hi - t.width_lo) / t.width_hi, 0.2)
        << "bearing " << k * 10 << ": width " << t.width_lo << " to " << t.width_hi;
  }
}

INSTANTIATE_TEST_SUITE_P(Cards, TurnedCard,
                         testing::Values(Card{"nav_display", "nd_compass_rose", 72.5, 79.0},
                                         Card{"pfd", "compass_rose", 80.0, 88.5}),
                         [](const auto& info) { return std::string(info.param.deliverable); });

}  // namespace
