// The built instruments as the renderer draws them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "gauge_fixture.h"
#include "panelhost/render.h"

namespace {

using panelhost::render::Canvas;
using panelhost::render::DrawOptions;
using paneltest::LoadedGauge;

Canvas render_at(LoadedGauge& g, std::initializer_list<std::pair<std::uint32_t, double>> vars,
                 DrawOptions options = {}) {
  for (auto [token, value] : vars) g.host.set_var(token, value);
  g.gauge->cycle();
  return panelhost::render::render_gauge(*g.gauge, 1.0, options);
}

bool white(std::uint32_t rgb) {
  return (rgb >> 16 & 0xFF) > 200 && (rgb >> 8 & 0xFF) > 200 && (rgb & 0xFF) > 200;
}

// standby_combi ----------------------------------------------------------------

constexpr int kTapeX = 36;
constexpr int kTapeY = 126;
constexpr int kWindow = 117;

TEST(StandbyCombi, AirspeedTapeTravelsAsTheScaleIsPrinted) {
  LoadedGauge g("standby_combi");
  const panelhost::Bitmap* tape = g.gauge->module().bitmap(0x1700);
  ASSERT_NE(tape, nullptr);
  ASSERT_EQ(tape->width, 610);
  struct Case {
    double airspeed;
    int shift;  // tape column at the window's left edge (positions round half up)
  } cases[] = {{0, 0}, {100, 105}, {235, 246}, {470, 493}, {600, 493}, {-20, 0}};
  for (const auto& c : cases) {
    Canvas canvas = render_at(g, {{61, c.airspeed}});
    int compared = 0;
    for (int x = 0; x < kWindow; ++x) {
      for (int y = 0; y < tape->height; ++y) {
        const std::uint32_t expected = tape->at(x + c.shift, y);
        if (expected == 0) continue;  // black: the face shows through
        ++compared;
        ASSERT_EQ(canvas.rgb(kTapeX + x, kTapeY + y), expected)
            << "airspeed " << c.airspeed << " at tape column " << x + c.shift;
      }
    }
    EXPECT_GT(compared, 100);
  }
}

// A tick mark is a white vertical run at the index (the window's centre).
int tick_at_index(const Canvas& canvas) {
  int longest = 0;
  for (int x = kTapeX + kWindow / 2 - 1; x <= kTapeX + kWindow / 2 + 1; ++x) {
    int run = 0;
    for (int y = kTapeY; y < kTapeY + 34; ++y) {
      run = white(canvas.rgb(x, y)) ? run + 1 : 0;
      longest = std::max(longest, run);
    }
  }
  return longest;
}

TEST(StandbyCombi, PrintedSpeedsStandUnderTheIndex) {
  LoadedGauge g("standby_combi");
  for (double speed : {0.0, 60.0, 100.0, 150.0, 250.0, 400.0}) {
    EXPECT_GE(tick_at_index(render_at(g, {{61, speed}})), 4) << "airspeed " << speed;
  }
}

TEST(StandbyCombi, PointerPointsAtTheDialFigure) {
  LoadedGauge g("standby_combi");
  // At 250 (a quarter turn) the pointer lies to the right of the pivot (97, 60),
  // at 750 to its left.
  Canvas quarter = render_at(g, {{74, 250}});
  Canvas three_quarters = render_at(g, {{74, 10750}});
  EXPECT_TRUE(white(quarter.rgb(120, 60)) || white(quarter.rgb(120, 61)));
  EXPECT_FALSE(white(quarter.rgb(74, 60)) || white(quarter.rgb(74, 61)));
  EXPECT_TRUE(white(three_quarters.rgb(74, 60)) || white(three_quarters.rgb(74, 61)));
}

// compass ----------------------------------------------------------------------

TEST(Compass, HeadingTurnsTheCardCounterclockwiseSoTheHeadingIsOnTop) {
  LoadedGauge g("compass");
  const panelhost::Bitmap* mask = g.gauge->module().bitmap(0x1101);
  ASSERT_NE(mask, nullptr);
  // Headings 90 and 180 rather than 0 and 90: a card at exactly 0 is upright
  // and drawn pixel for pixel, a turned one resampled.
  Canvas north = render_at(g, {{83, 90}});
  Canvas east = render_at(g, {{83, 180}});
  // A quarter turn counterclockwise about (90, 90): what is at the right at
  // heading 90 is on top at heading 180.
  int compared = 0;
  int differ = 0;
  for (int y = 0; y < 180; ++y) {
    for (int x = 0; x < 180; ++x) {
      if ((mask->at(x, y) & 0xFFFFFF) != 0x010101 || (mask->at(179 - y, x) & 0xFFFFFF) != 0x010101)
        continue;
      ++compared;
      const std::uint32_t a = east.pixel(x, y);
      const std::uint32_t b = north.pixel(179 - y, x);
      for (int shift = 0; shift < 32; shift += 8) {
        if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) >
            2) {
          ++differ;
          break;
        }
      }
    }
  }
  EXPECT_GT(compared, 10000);
  EXPECT_LT(differ, compared / 200);
  // The card at heading 0 is the card bitmap as drawn.
  const panelhost::Bitmap* card = g.gauge->module().bitmap(0x1100);
  ASSERT_NE(card, nullptr);
  EXPECT_EQ(render_at(g, {{83, 0}}).rgb(90, 30), card->at(90, 30));
}

TEST(Compass, ALubberLineMarksTheHeadingOverTheTurningCard) {
  LoadedGauge g("compass");
  for (double heading : {0.0, 137.0, std::nan("")}) {
    SCOPED_TRACE(heading);
    Canvas c = render_at(g, {{83, heading}});
    // Orange at the top centre, over the card's ticks, whatever the heading.
    const std::uint32_t top = c.rgb(90, 10);
    EXPECT_GT(top >> 16 & 0xFF, 200u);
    EXPECT_LT(top & 0xFF, 60u);
  }
}

// pfd ----------------------------------------------------------------------------

// The attitude sphere's window shows sky or ground on every pixel for every
// pitch within +-20 and bank within +-45 (nothing behind it ever shows), and
// lies inside the bank scale, so the pitch ladder never runs into it.
TEST(Pfd, AttitudeWindowIsAlwaysFilledAndInsideTheBankScale) {
  LoadedGauge g("pfd");
  const panelhost::Bitmap* mask = g.gauge->module().bitmap(0x3601);
  ASSERT_NE(mask, nullptr);
  std::vector<std::pair<int, int>> window;
  for (int y = 0; y < mask->height; ++y) {
    for (int x = 0; x < mask->width; ++x) {
      if ((mask->at(x, y) & 0xFFFFFF) != 0x010101) continue;
      window.emplace_back(x, y);
      EXPECT_LT(std::hypot(x + 0.5 - 153.5, y + 0.5 - 137.5), 72.0) << x << "," << y;
    }
  }
  ASSERT_GT(window.size(), 5000u);
  g.gauge->cycle();
  g.host.set_named("display", 1);
  for (double pitch : {-20.0, -12.5, 0.0, 7.5, 20.0}) {
    for (double bank : {-45.0, -30.0, 0.0, 15.0, 45.0}) {
      Canvas c = render_at(g, {{78, pitch}, {80, bank}});
      int holes = 0;
      for (auto [x, y] : window) holes += c.alpha(x, y) != 255;
      EXPECT_EQ(holes, 0) << "pitch " << pitch << " bank " << bank;
    }
  }
}

bool ground(std::uint32_t rgb) { return (rgb >> 16 & 0xFF) > (rgb & 0xFF) + 30; }
bool sky(std::uint32_t rgb) { return (rgb & 0xFF) > (rgb >> 16 & 0xFF) + 30; }

// The window pixels (RGB 1, 1, 1) of a mask bitmap.
std::vector<std::pair<int, int>> window_of(const LoadedGauge& g, std::uint32_t mask_id) {
  std::vector<std::pair<int, int>> window;
  const panelhost::Bitmap* mask = g.gauge->module().bitmap(mask_id);
  if (mask == nullptr) return window;
  for (int y = 0; y < mask->height; ++y) {
    for (int x = 0; x < mask->width; ++x) {
      if ((mask->at(x, y) & 0xFFFFFF) == 0x010101) window.emplace_back(x, y);
    }
  }
  return window;
}

// One element of a gauge drawn alone, as it stands after the last cycle.
Canvas draw_alone(const LoadedGauge& g, const std::string& name) {
  const auto& elements = g.gauge->elements();
  std::size_t i = 0;
  while (i < elements.size() &&
         (elements[i].header->name == nullptr || name != elements[i].header->name)) {
    ++i;
  }
  EXPECT_LT(i, elements.size()) << name;
  Canvas c(g.gauge->width(), g.gauge->height());
  const panelhost::Module& module = g.gauge->module();
  panelhost::render::GaugeRenderer r([&module](std::uint32_t id) { return module.bitmap(id); });
  r.draw(c, std::span(elements).subspan(i, 1), g.gauge->width(), g.gauge->height(),
         panelhost::render::Placement{0, 0, 1, 1}, {});
  return c;
}

// Walks pitch -90 to 90 and bank -180 to 180 and counts, at each attitude, the
// window pixels of an attitude ball that are neither sky nor ground nor one of
// the ladder's colours (white, and black where the ladder has black lines):
// beyond its texture the ball must go on showing sky above and ground below.
void expect_sky_or_ground_everywhere(const std::string& deliverable, const std::string& ball,
                                     std::uint32_t mask_id, bool black_ladder) {
  LoadedGauge g(deliverable);
  const auto window = window_of(g, mask_id);
  ASSERT_GT(window.size(), 3000u);
  auto ladder = [&](std::uint32_t rgb) {
    const int r = rgb >> 16 & 0xFF, gr = rgb >> 8 & 0xFF, b = rgb & 0xFF;
    const int lo = std::min({r, gr, b}), hi = std::max({r, gr, b});
    return (lo >= 140 && hi - lo <= 70) || (black_ladder && hi <= 60);
  };
  g.gauge->cycle();
  g.host.set_named("display", 1);
  for (double pitch = -90; pitch <= 90; pitch += 12.5) {
    for (double bank = -180; bank <= 180; bank += 22.5) {
      g.host.set_var(78, pitch);
      g.host.set_var(80, bank);
      g.gauge->cycle();
      const Canvas c = draw_alone(g, ball);
      int wrong = 0;
      std::pair<int, int> first{-1, -1};
      for (auto [x, y] : window) {
        const std::uint32_t px = c.rgb(x, y);
        if (c.alpha(x, y) == 255 && (sky(px) || ground(px) || ladder(px))) continue;
        if (wrong++ == 0) first = {x, y};
      }
      EXPECT_EQ(wrong, 0) << deliverable << " pitch " << pitch << " bank " << bank << ": first at "
                          << first.first << "," << first.second << " rgb " << std::hex
                          << c.rgb(first.first, first.second);
    }
  }
}

TEST(Pfd, AttitudeWindowShowsSkyOrGroundAtEveryAttitude) {
  expect_sky_or_ground_everywhere("pfd", "attitude_sphere", 0x3601, false);
}

// standby_attitude ---------------------------------------------------------------

TEST(StandbyAttitude, BallWindowShowsSkyOrGroundAtEveryAttitude) {
  expect_sky_or_ground_everywhere("standby_attitude", "attitude_ball", 0x1601, true);
}

// The first ground row below sky in a column, inside the ball's window.
double horizon(const Canvas& c, int x) {
  for (int y = 50; y < 125; ++y) {
    if (sky(c.rgb(x, y - 1)) && !sky(c.rgb(x, y)) &&
        (ground(c.rgb(x, y + 1)) || ground(c.rgb(x, y + 2)))) {
      return y;
    }
  }
  return -1;
}

TEST(StandbyAttitude, PitchMovesTheHorizonAndBankTurnsIt) {
  LoadedGauge g("standby_attitude");
  // Columns 78 and 92 lie between the wing bars and the centre dot of the
  // aircraft symbol.
  const double level = horizon(render_at(g, {{78, 0}, {80, 0}}), 92);
  ASSERT_GT(level, 0);
  // Pitch 10 moves the ball 12.6 pixels, down for nose up.
  const double up = horizon(render_at(g, {{78, 10}, {80, 0}}), 92);
  EXPECT_NEAR(up - level, 12.6, 1.0);
  const double down = horizon(render_at(g, {{78, -10}, {80, 0}}), 92);
  EXPECT_NEAR(level - down, 12.6, 1.0);
  // Bank 30 turns the ball 30 degrees clockwise (rotation scale -1): the
  // horizon runs down to the right.
  Canvas banked = render_at(g, {{78, 0}, {80, 30}});
  const double left = horizon(banked, 78);
  const double right = horizon(banked, 92);
  EXPECT_NEAR(right - left, 14 * std::tan(30 * 3.14159265358979 / 180), 2.0);
}

// Night --------------------------------------------------------------------------

TEST(Night, DimsTheUnlitStallLampButNotTheLitCompassCard) {
  {
    LoadedGauge stall("stall_warning");
    Canvas day = render_at(stall, {{67, 0}});
    Canvas night = render_at(stall, {{67, 0}}, DrawOptions{.night = true});
    const std::uint32_t lit = day.rgb(30, 10);
    ASSERT_NE(lit, 0u);
    EXPECT_NEAR(static_cast<double>(night.rgb(30, 10) >> 16),
                (lit >> 16) * panelhost::render::NIGHT_DIM_FACTOR, 1.0);
  }
  LoadedGauge compass("compass");
  EXPECT_EQ(render_at(compass, {{83, 10}}).png(),
            render_at(compass, {{83, 10}}, DrawOptions{.night = true}).png());
}

}  // namespace
