// Views and screen layouts: what a page of a given size is drawn.
#include "panelhost/serve/views.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "panelhost/error.h"

namespace {

using namespace panelhost::serve;

// Three gauges as a panel places them: a square one, a wide one at half its
// own size, a tall one.
std::vector<GaugeInfo> gauges() {
  // The tests pick gauges by position (0 square, 1 wide, 2 tall), and the unknown-gauge message
  // lists them in this order, so a new entry belongs at the end. The wide one's numbers must
  // agree: 724 x 0.5 = 362 and 576 x 0.5 = 288.
  return {
      {"pfd", "g", 0, 0, 400, 400, 1, 1, 400, 400},
      {"radio_1", "g", 0, 500, 362, 288, 0.5, 0.5, 724, 576},
      {"compass", "g", 500, 0, 100, 200, 1, 1, 100, 200},
  };
}

// The rectangle an item covers on its picture.
struct Box {
  double x0, y0, x1, y1;
};
// The item does not carry its gauge's size, so the caller must pass the gauge that this item
// draws; the tests pair them by index.
Box box(const ViewItem& item, const GaugeInfo& g) {
  return {item.x, item.y, item.x + g.area_width * item.scale_x,
          item.y + g.area_height * item.scale_y};
}

TEST(Screens, ALayoutParses) {
  const auto screens = parse_screens(
      "# two screens\n"
      "screen flight   # side by side\n"
      "pfd 0 0 100 100\n"
      "compass 100 0 50 100\n"
      "\n"
      "screen radios fit\n"
      "radio_1\n"
      "compass\n",
      "s.cfg");
  ASSERT_EQ(screens.size(), 2u);
  EXPECT_EQ(screens[0].name, "flight");
  EXPECT_FALSE(screens[0].fit);
  ASSERT_EQ(screens[0].gauges.size(), 2u);
  EXPECT_EQ(screens[0].gauges[1].entry, "compass");
  EXPECT_DOUBLE_EQ(screens[0].gauges[1].x, 100);
  EXPECT_DOUBLE_EQ(screens[0].gauges[1].width, 50);
  // Comment and blank lines count too, so errors point at the right place in the file: the leading
  // comment is 1, the screen 2, pfd 3 and compass 4.
  EXPECT_EQ(screens[0].gauges[1].line, 4);
  EXPECT_TRUE(screens[1].fit);
  EXPECT_EQ(screens[1].gauges.size(), 2u);
  EXPECT_NO_THROW(check_screens(screens, gauges(), "s.cfg"));
}

TEST(Screens, BadLayoutsSayWhereAndWhat) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Each error is only the start of the message. A screen left without gauges is reported at its
  // own heading, not at the end of the text.
  const Case cases[] = {
      {"pfd 0 0 1 1\n", "s.cfg:1: a gauge before the first 'screen NAME' line"},
      {"screen\n", "s.cfg:1: expected 'screen NAME' or 'screen NAME fit'"},
      {"screen a b\n", "s.cfg:1: expected 'screen NAME' or 'screen NAME fit'"},
      {"screen a/b\npfd 0 0 1 1\n", "s.cfg:1: bad screen name"},
      {"screen a\npfd 0 0 1 1\nscreen a\n", "s.cfg:3: a second screen"},
      {"screen a\npfd 0 0 1\n", "s.cfg:2: expected 'GAUGE X Y WIDTH HEIGHT'"},
      {"screen a\npfd 0 0 1 x\n", "s.cfg:2: expected 'GAUGE X Y WIDTH HEIGHT'"},
      {"screen a\npfd 0 0 0 5\n", "s.cfg:2: the place must be"},
      {"screen a\npfd -1 0 5 5\n", "s.cfg:2: the place must be"},
      {"screen a\npfd 0 0 nan 5\n", "s.cfg:2: expected 'GAUGE X Y WIDTH HEIGHT'"},
      {"screen a fit\npfd 0 0 5 5\n", "s.cfg:2: screen 'a' is laid out to fit"},
      {"screen a fit\n\n", "s.cfg:1: screen 'a' shows no gauge"},
  };
  for (const auto& c : cases) {
    try {
      parse_screens(c.text, "s.cfg");
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const panelhost::HostError& e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
    }
  }
  // Parsing knows nothing of the panel, so an unknown gauge gets through here and fails only in
  // check_screens, which still reports the place kept from parsing.
  const auto unknown = parse_screens("screen a\n\nnav_display 0 0 1 1\n", "s.cfg");
  try {
    check_screens(unknown, gauges(), "s.cfg");
    ADD_FAILURE();
  } catch (const panelhost::HostError& e) {
    EXPECT_EQ(std::string(e.what()),
              "s.cfg:3: the panel has no gauge 'nav_display' (it holds pfd, radio_1, compass)");
  }
}

TEST(Screens, TheBuiltInLayoutHasItsThreeScreens) {
  const auto screens = builtin_screens();
  ASSERT_EQ(screens.size(), 3u);
  EXPECT_EQ(screens[0].name, "flight");
  EXPECT_EQ(screens[1].name, "engines");
  EXPECT_EQ(screens[2].name, "radios");
}

TEST(Views, AGaugeFillsThePageOneWayKeepingItsProportions) {
  const auto g = gauges();
  struct Case {
    std::size_t gauge;
    int w, h;
    int want_w, want_h;
  };
  const Case cases[] = {
      {0, 2048, 1536, 1536, 1536},    // square on a landscape tablet
      {0, 1170, 2532, 1170, 1170},    // on a phone held upright
      {1, 1000, 1000, 1000, 796},     // wide: 362 x 288
      {2, 100, 1000, 100, 200},       // tall, narrow page
      {0, 99999, 99999, 2896, 2896},  // held to the pixel cap
  };
  // The tighter side decides: 1000 x 1000 gives the wide gauge 1000 x 288 / 362 = 795.6, rounded
  // to 796. The capped square has 2896 x 2896 = 8,386,816 pixels.
  for (const auto& c : cases) {
    const ViewShape v = gauge_view(g, c.gauge, c.w, c.h);
    EXPECT_EQ(v.width, c.want_w) << c.w << "x" << c.h;
    EXPECT_EQ(v.height, c.want_h) << c.w << "x" << c.h;
    EXPECT_LE(v.pixels(), kMaxViewPixels);
    ASSERT_EQ(v.items.size(), 1u);
    const Box b = box(v.items[0], g[c.gauge]);
    // The gauge must reach the rounded edges exactly, so the two scales are fitted separately.
    // With one shared scale the wide gauge would end at about 795.6 in a picture 796 high.
    EXPECT_NEAR(b.x1, v.width, 1e-9);
    EXPECT_NEAR(b.y1, v.height, 1e-9);
  }
  // Pictures of different sizes are different views; pages whose size gives
  // the same picture share one.
  EXPECT_NE(gauge_view(g, 0, 800, 600).key(), gauge_view(g, 0, 800, 601).key());
  // Height limits the square gauge on this page: one more row makes the picture 601 x 601, while
  // one more column leaves it at 600 x 600.
  EXPECT_EQ(gauge_view(g, 0, 800, 600).key(), gauge_view(g, 0, 801, 600).key());
  EXPECT_EQ(gauge_view(g, 0, 800, 600).key(), gauge_view(g, 0, 800, 600).key());
}

TEST(Views, ThePanelIsHeldToItsScaleRangeAndThePixelCap) {
  EXPECT_DOUBLE_EQ(panel_view(1440, 1344, 1, 2).scale, 1);
  // Any scale, so a phone's 390 CSS pixels at 3 device pixels each are 1170.
  EXPECT_DOUBLE_EQ(panel_view(1440, 1344, 0.8125, 2).scale, 0.8125);
  EXPECT_EQ(panel_view(1440, 1344, 0.8125, 2).width, 1170);
  EXPECT_DOUBLE_EQ(panel_view(1440, 1344, 9, 2).scale, 2);
  EXPECT_DOUBLE_EQ(panel_view(1440, 1344, 0.01, 2).scale, 0.25);
  // Unlimited, scale 4 would make 5760 x 5376, about 31 million pixels. The allowed maximum is 4
  // as well, so only the size limits can bring it down.
  const ViewShape capped = panel_view(1440, 1344, 4, 4);
  EXPECT_LE(capped.pixels(), kMaxViewPixels);
  EXPECT_LE(capped.width, kMaxViewSide);
  EXPECT_TRUE(panel_view(1440, 1344, 1, 2).items.empty());
}

TEST(Views, AScreenWithPlacesIsItsBoundingBoxFittedToThePage) {
  const auto g = gauges();
  const auto screens = parse_screens("screen s\npfd 0 0 100 100\ncompass 100 0 100 100\n", "s");
  // The places span 200 x 100 units, so the page's width is the limit: 5 pixels a unit, giving
  // 1000 x 500 rather than the whole page.
  const ViewShape v = screen_view(screens[0], g, 1000, 1000);
  EXPECT_EQ(v.width, 1000);
  EXPECT_EQ(v.height, 500);
  ASSERT_EQ(v.items.size(), 2u);
  const Box pfd = box(v.items[0], g[0]);
  EXPECT_DOUBLE_EQ(pfd.x0, 0);
  EXPECT_NEAR(pfd.x1, 500, 1e-9);
  // The tall compass in its square box: centred, full height.
  const Box compass = box(v.items[1], g[2]);
  EXPECT_NEAR(compass.y1 - compass.y0, 500, 1e-9);
  EXPECT_NEAR(compass.x1 - compass.x0, 250, 1e-9);
  // Its box runs from 500 to 1000 and the gauge is 250 wide, which leaves 125 on either side.
  EXPECT_DOUBLE_EQ(compass.x0, 625);
}

TEST(Views, AFittedScreenPicksTheGridThatGivesTheGaugesTheMostRoom) {
  const auto g = gauges();
  const auto screens = parse_screens("screen s fit\npfd\nradio_1\n", "s");
  struct Case {
    int w, h;
    bool side_by_side;
  };
  // Split into halves, 2000 x 800 gives the square gauge 800 x 800 side by side but only 400 x 400
  // stacked. Turning the page swaps the two results.
  for (const Case c : {Case{2000, 800, true}, Case{800, 2000, false}}) {
    const ViewShape v = screen_view(screens[0], g, c.w, c.h);
    // Unlike a screen with places, a fitted one takes the whole page, even where the gauges leave
    // room.
    EXPECT_EQ(v.width, c.w);
    EXPECT_EQ(v.height, c.h);
    ASSERT_EQ(v.items.size(), 2u);
    const Box a = box(v.items[0], g[0]);
    const Box b = box(v.items[1], g[1]);
    // Both directions are checked, so a diagonal arrangement fails too. The small tolerance
    // absorbs rounding where two gauges touch.
    EXPECT_EQ(b.x0 >= a.x1 - 1e-9, c.side_by_side);
    EXPECT_EQ(b.y0 >= a.y1 - 1e-9, !c.side_by_side);
    for (const Box& x : {a, b}) {
      EXPECT_GE(x.x0, 0);
      EXPECT_GE(x.y0, 0);
      EXPECT_LE(x.x1, c.w + 1e-9);
      EXPECT_LE(x.y1, c.h + 1e-9);
    }
  }
}

}  // namespace
