// The drawing rules per element kind, shown on small hand-built chains.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "render_fixture.h"

namespace {

using namespace rendertest;
namespace render = panelhost::render;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Looks at the green channel alone, so a smoothed edge of a white line counts once it is more than
// about half covered.
bool lit(const Canvas& c, int x, int y) { return ((c.rgb(x, y) >> 8) & 0xFF) > 128; }
// The green limit keeps the sprite scene's other colours out: its grey has green 0x40 but also red
// 0x40, and its orange dot has red 0xFF but green 0x80, which is 128 and too high.
bool red(const Canvas& c, int x, int y) {
  const auto p = c.rgb(x, y);
  return (p >> 16 & 0xFF) > 128 && (p >> 8 & 0xFF) < 100;
}

// Needles ----------------------------------------------------------------------

// A 30-pixel white line (row 1 of 3) pointing right from its pivot at (0, 1),
// turning about gauge pixel (50, 50).
struct NeedleScene : Scene {
  NeedleScene() {
    Bitmap needle = solid(30, 3, 0);
    box(needle, 0, 1, 30, 1, 0xFFFFFF);
    bitmaps[0x1100] = needle;
  }
  // The element points into the table, and both live until this call returns. That is long enough,
  // since the canvas is finished by then.
  Canvas at_value(std::vector<NONLINEARITY> table, double value) {
    ELEMENT_NEEDLE n{};
    n.header = header(ELEMENT_TYPE_NEEDLE, 0x1100, {50, 50}, {0, 1});
    n.nonlinearity = table.data();
    n.nonlinearity_count = static_cast<std::uint32_t>(table.size());
    return draw({state(n.header, ElementKind::Needle, {value})});
  }
};

// Right, down, left, up: a quarter turn clockwise per 100.
std::vector<NONLINEARITY> compass_rose() {
  // Each entry gives a gauge pixel the needle points at and the value belonging to it. With the
  // pivot at (50, 50) and y growing downwards, (50, 90) is straight down.
  return {{{90, 50}, 0, 0}, {{50, 90}, 100, 0}, {{10, 50}, 200, 0}, {{50, 10}, 300, 0}};
}

struct NeedleCase {
  double value;
  PIXPOINT lit;
  PIXPOINT dark;
};

// Value 50 lies half-way between right and down, so the needle points 45 degrees down and passes
// (64, 64), about 20 pixels from the pivot and well within its 30. NaN counts as the low end of
// the table, as minus infinity does.
TEST(Needle, PointsAtTheCalibrationPixelsAndBetweenThemClampedAtBothEnds) {
  const NeedleCase cases[] = {
      {0, {70, 50}, {50, 70}},     {100, {50, 70}, {70, 50}},  {200, {30, 50}, {50, 70}},
      {300, {50, 30}, {30, 50}},   {50, {64, 64}, {70, 50}},   {250, {36, 36}, {30, 50}},
      {-50, {70, 50}, {64, 64}},   {1e9, {50, 30}, {36, 36}},  {kNaN, {70, 50}, {50, 30}},
      {-kInf, {70, 50}, {50, 30}}, {kInf, {50, 30}, {70, 50}},
  };
  NeedleScene scene;
  for (const auto& c : cases) {
    Canvas canvas = scene.at_value(compass_rose(), c.value);
    EXPECT_TRUE(lit(canvas, c.lit.x, c.lit.y)) << "value " << c.value;
    EXPECT_FALSE(lit(canvas, c.dark.x, c.dark.y)) << "value " << c.value;
  }
}

TEST(Needle, TurnsClockwiseAcrossSixOClock) {
  // Lower right to lower left: the short way clockwise passes straight down.
  const std::vector<NONLINEARITY> table = {{{80, 80}, 0, 0}, {{20, 80}, 10, 0}};
  NeedleScene scene;
  Canvas canvas = scene.at_value(table, 5);
  EXPECT_TRUE(lit(canvas, 50, 70));
  EXPECT_FALSE(lit(canvas, 50, 30));
  // Angles are in radians from pointing right, and grow clockwise because y grows downwards. The
  // two entries lie at pi/4 and 3 pi/4, so their middle is pi/2.
  EXPECT_NEAR(render::needle_angle({50, 50}, table, 5), std::numbers::pi / 2, 1e-12);
}

TEST(Needle, TurnsClockwiseTheLongWayWhenTheTableSaysSo) {
  // Up to right is a quarter turn clockwise; right back to up the next three.
  const std::vector<NONLINEARITY> table = {
      {{50, 10}, 0, 0}, {{90, 50}, 250, 0}, {{50, 11}, 999, 0}};
  const double pi = std::numbers::pi;
  EXPECT_NEAR(render::needle_angle({50, 50}, table, 0), -pi / 2, 1e-12);
  EXPECT_NEAR(render::needle_angle({50, 50}, table, 250), 0, 1e-12);
  // Half-way between right and (nearly) up, clockwise: down-left.
  EXPECT_NEAR(render::needle_angle({50, 50}, table, (250 + 999) / 2.0), pi * 3 / 4, 1e-12);
  // The last entry points up just like the first, yet its angle is 3 pi/2 and not -pi/2: angles
  // keep growing along the table. If they were wrapped, the half-way value would turn back through
  // the upper right.
  EXPECT_NEAR(render::needle_angle({50, 50}, table, 999), pi * 3 / 2, 1e-12);
  NeedleScene scene;
  // 624.5 is the middle of 250 and 999. At 3 pi/4 the needle passes 14 pixels left of and 14 below
  // the pivot, at (36, 64); (64, 36) is the opposite point, where the short way round would have
  // put it.
  EXPECT_TRUE(lit(scene.at_value(table, 624.5), 36, 64));
  EXPECT_FALSE(lit(scene.at_value(table, 624.5), 64, 36));
}

TEST(Needle, WithoutATablePointsRight) { EXPECT_EQ(render::needle_angle({50, 50}, {}, 123), 0.0); }

// Icons ------------------------------------------------------------------------

TEST(Icon, ShowsTheFrameOfTheTruncatedValue) {
  // The frame number is added to the element's bitmap id, so value 1.7 is cut to 1 and shows
  // 0x1201. Cutting goes towards zero, which is why -0.5 still shows frame 0 while -1 shows
  // nothing.
  Scene scene;
  scene.bitmaps[0x1200] = solid(4, 4, 0xFF0000);
  scene.bitmaps[0x1201] = solid(4, 4, 0x00FF00);
  // Frame 2 has no bitmap; 0x1203 lies beyond the frame count.
  scene.bitmaps[0x1203] = solid(4, 4, 0x0000FF);
  struct Case {
    double value;
    std::uint32_t rgb;  // 0: nothing drawn
  } cases[] = {{0, 0xFF0000},   {0.99, 0xFF0000}, {-0.5, 0xFF0000}, {1, 0x00FF00},
               {1.7, 0x00FF00}, {2, 0},           {3, 0},           {-1, 0},
               {kNaN, 0},       {kInf, 0},        {4e9, 0}};
  for (const auto& c : cases) {
    ELEMENT_ICON icon{};
    icon.header = header(ELEMENT_TYPE_ICON, 0x1200, {10, 10});
    icon.switch_type = ICON_SWITCH_TYPE_STEP_TO;
    icon.frame_count = 3;
    Canvas canvas = scene.draw({state(icon.header, ElementKind::Icon, {c.value})});
    // The 4 x 4 icon covers 10 to 13 both ways, so (11, 11) lies inside it. A canvas pixel that
    // was not drawn on reads as rgb 0.
    EXPECT_EQ(canvas.rgb(11, 11), c.rgb) << "value " << c.value;
  }
}

// Black, hidden, night ------------------------------------------------------------

struct LayeredScene : Scene {
  // The background fills the whole gauge. The tests put the spot at (20, 20), so its green pixel
  // lands on (25, 25) and the rest of its square shows what lies beneath.
  LayeredScene() {
    bitmaps[0x100] = solid(100, 100, 0xC00000);
    Bitmap spot = solid(10, 10, 0);  // pure black but one green pixel
    put(spot, 5, 5, 0x00FF00);
    bitmaps[0x1100] = spot;
  }
};

TEST(Drawing, PureBlackPixelsAreNeverDrawn) {
  LayeredScene scene;
  auto back = header(ELEMENT_TYPE_STATIC_IMAGE, 0x100, {0, 0});
  auto spot = header(ELEMENT_TYPE_STATIC_IMAGE, 0x1100, {20, 20});
  Canvas c =
      scene.draw({state(back, ElementKind::StaticImage), state(spot, ElementKind::StaticImage)});
  EXPECT_EQ(c.rgb(20, 20), 0xC00000u);
  // The direct neighbour of the green pixel must keep the plain background colour: at scale 1 no
  // green may bleed into it.
  EXPECT_EQ(c.rgb(24, 25), 0xC00000u);
  EXPECT_EQ(c.rgb(25, 25), 0x00FF00u);
  // Alone, black leaves the canvas untouched (transparent).
  Canvas alone = scene.draw({state(spot, ElementKind::StaticImage)});
  EXPECT_EQ(alone.pixel(20, 20), 0u);
}

TEST(Drawing, HiddenElementsAreNotDrawn) {
  LayeredScene scene;
  auto back = header(ELEMENT_TYPE_STATIC_IMAGE, 0x100, {0, 0});
  auto spot = header(ELEMENT_TYPE_STATIC_IMAGE, 0x1100, {20, 20});
  spot.image_flags |= IMAGE_HIDDEN;
  Canvas c =
      scene.draw({state(back, ElementKind::StaticImage), state(spot, ElementKind::StaticImage)});
  EXPECT_EQ(c.rgb(25, 25), 0xC00000u);
  // The background is hidden on its own here, so an empty canvas shows that the flag works for the
  // first element of a chain too.
  back.image_flags |= IMAGE_HIDDEN;
  EXPECT_EQ(scene.draw({state(back, ElementKind::StaticImage)}).pixel(5, 5), 0u);
}

TEST(Drawing, NightDimsEverythingButBrightElements) {
  LayeredScene scene;
  auto back = header(ELEMENT_TYPE_STATIC_IMAGE, 0x100, {0, 0}, {0, 0}, /*bright=*/false);
  auto spot = header(ELEMENT_TYPE_STATIC_IMAGE, 0x1100, {20, 20}, {0, 0}, /*bright=*/true);
  // The states point at back and spot, so clearing the spot's bright flag further down changes
  // this same chain without building it again.
  std::vector<ElementState> chain = {state(back, ElementKind::StaticImage),
                                     state(spot, ElementKind::StaticImage)};
  Canvas day = scene.draw(chain);
  Canvas night = scene.draw(chain, DrawOptions{.night = true});
  EXPECT_EQ(day.rgb(5, 5), 0xC00000u);
  // The factor is applied to the colour channel and rounded to the nearest whole number. The
  // background has red alone, so the dimmed value goes back into bits 16 to 23.
  const auto dimmed = static_cast<std::uint32_t>(std::lround(0xC0 * render::NIGHT_DIM_FACTOR));
  EXPECT_EQ(night.rgb(5, 5), dimmed << 16);
  EXPECT_EQ(night.rgb(25, 25), 0x00FF00u);
  spot.image_flags &= ~IMAGE_BRIGHT;
  Canvas all_dim = scene.draw(chain, DrawOptions{.night = true});
  const auto green = static_cast<std::uint32_t>(std::lround(0xFF * render::NIGHT_DIM_FACTOR));
  EXPECT_EQ(all_dim.rgb(25, 25), green << 8);
}

// Sliders --------------------------------------------------------------------------

TEST(Slider, ShiftsByValueTimesScale) {
  Scene scene;
  scene.bitmaps[0x1300] = solid(2, 2, 0x00FF00);
  ELEMENT_SLIDER s{};
  s.header = header(ELEMENT_TYPE_SLIDER, 0x1300, {10, 10});
  s.scale_x = 2;
  s.scale_y = -1;
  // Each axis has its own value and scale: x is 10 + 10 * 2 = 30 and y is 10 + 5 * -1 = 5. A
  // negative scale moves the image up or left.
  Canvas moved = scene.draw({state(s.header, ElementKind::Slider, {10, 5})});
  EXPECT_EQ(moved.rgb(30, 5), 0x00FF00u);
  EXPECT_EQ(moved.rgb(10, 10), 0u);
  Canvas rest = scene.draw({state(s.header, ElementKind::Slider, {0, 0})});
  EXPECT_EQ(rest.rgb(10, 10), 0x00FF00u);
  // One NaN is enough to drop the image, even though the other axis has a usable value. The whole
  // canvas is searched, since a bad shift could put the image anywhere.
  Canvas lost = scene.draw({state(s.header, ElementKind::Slider, {kNaN, 0})});
  for (int y = 0; y < 100; ++y) {
    for (int x = 0; x < 100; ++x) ASSERT_EQ(lost.pixel(x, y), 0u);
  }
}

// Moving images --------------------------------------------------------------------

// A 100-pixel strip whose column x has colour 0x800000 + x + 1, seen through a
// 20 x 10 window at (40, 40); the mask's last column is white artwork and its
// top-left pixel is black (nothing seen there).
struct StripScene : Scene {
  // The mask is looked up under the image's id plus one. Its near-black 0x010101 lets the strip
  // show through, pure black blocks it, and brighter pixels are drawn as artwork over it.
  StripScene() {
    Bitmap strip = solid(100, 10, 0);
    for (int x = 0; x < 100; ++x) box(strip, x, 0, 1, 10, column(x));
    bitmaps[0x1400] = strip;
    Bitmap mask = solid(20, 10, 0x010101);
    box(mask, 19, 0, 1, 10, 0xFFFFFF);
    put(mask, 0, 0, 0);
    bitmaps[0x1401] = mask;
  }
  // Every column of the strip gets its own colour, so one pixel read from the canvas tells how far
  // the strip has moved.
  static std::uint32_t column(int x) { return 0x800000u + static_cast<std::uint32_t>(x) + 1; }
  Canvas at_value(double value, double min, double max) {
    ELEMENT_MOVING_IMAGE m{};
    m.header = header(ELEMENT_TYPE_MOVING_IMAGE, 0x1400, {40, 40});
    m.min_x = min;
    m.max_x = max;
    // The second value belongs to the vertical axis, whose limits stay at zero, so the strip moves
    // sideways alone.
    return draw({state(m.header, ElementKind::MovingImage, {value, 0})});
  }
};

TEST(MovingImage, SlidesFromMinToMaxClampedAndReversed) {
  // The strip is 100 wide and the window 20, which leaves 80 pixels of travel. Value 20 between 80
  // and 0 is (20 - 80) / (0 - 80) = 0.75 of the way, so column 60 is at the left edge. An empty
  // range, 5 to 5, stays at column 0.
  struct Case {
    double value, min, max;
    int column;  // image column seen at the window's left edge
  } cases[] = {{0, 0, 80, 0},    {80, 0, 80, 80},  {40, 0, 80, 40}, {-10, 0, 80, 0},
               {200, 0, 80, 80}, {kNaN, 0, 80, 0}, {80, 80, 0, 0},  {0, 80, 0, 80},
               {20, 80, 0, 60},  {-5, 80, 0, 80},  {500, 80, 0, 0}, {3, 5, 5, 0}};
  StripScene scene;
  for (const auto& c : cases) {
    Canvas canvas = scene.at_value(c.value, c.min, c.max);
    EXPECT_EQ(canvas.rgb(40, 45), StripScene::column(c.column))
        << c.value << " in " << c.min << ".." << c.max;
    // Ten pixels further right the strip must be ten columns further on, so it is moved and not
    // stretched.
    EXPECT_EQ(canvas.rgb(50, 45), StripScene::column(c.column + 10));
  }
}

TEST(MovingImage, IsSeenOnlyThroughTheWindowWithTheMaskArtworkOnTop) {
  StripScene scene;
  // The window covers x 40 to 59 and y 40 to 49. The strip is far wider, so the pixels checked
  // beside the window would be filled if the mask did not limit it.
  Canvas canvas = scene.at_value(0, 0, 80);
  EXPECT_EQ(canvas.rgb(59, 45), 0xFFFFFFu);  // mask artwork
  EXPECT_EQ(canvas.pixel(40, 40), 0u);       // black mask pixel: nothing seen
  EXPECT_EQ(canvas.pixel(39, 45), 0u);       // left of the window
  EXPECT_EQ(canvas.pixel(60, 45), 0u);       // right of the window
  EXPECT_EQ(canvas.pixel(45, 50), 0u);       // below it
}

TEST(MovingImage, WithoutAMaskDrawsNothing) {
  StripScene scene;
  // The strip's own bitmap stays in place, so the empty canvas is due to the mask alone.
  scene.bitmaps.erase(0x1401);
  Canvas canvas = scene.at_value(0, 0, 80);
  EXPECT_EQ(canvas.pixel(45, 45), 0u);
}

// Sprites ------------------------------------------------------------------------

// A grey 40 x 40 texture with a red mark at its top centre, centred on the
// 40 x 40 gauge; the mask shows everything but its top row and carries an
// orange dot at the centre.
struct CardScene : Scene {
  // The gauge is made as large as the card, so the turning point (20, 20) is the centre of both.
  // The mark is 16 pixels above it, at about (20, 4), and the tests follow it from there.
  CardScene() {
    width = height = 40;
    Bitmap card = solid(40, 40, 0x404040);
    box(card, 18, 2, 4, 4, 0xFF0000);
    bitmaps[0x1500] = card;
    Bitmap mask = solid(40, 40, 0x010101);
    box(mask, 0, 0, 40, 1, 0);
    put(mask, 20, 20, 0xFF8000);
    bitmaps[0x1501] = mask;
  }
  // The angle is in degrees and is multiplied by turn_scale. The offset (20, 20) names the texture
  // pixel that the sprite turns and scales about.
  Canvas at(double x, double y, double turn, double turn_scale = 1, float texture_scale = 1) {
    ELEMENT_SPRITE s{};
    s.header = header(ELEMENT_TYPE_SPRITE, 0x1500, {0, 0}, {20, 20});
    s.scale_x = 1;
    s.scale_y = 1;
    s.rotation_scale = turn_scale;
    s.texture_scale_x = texture_scale;
    s.texture_scale_y = texture_scale;
    return draw({state(s.header, ElementKind::Sprite, {x, y, turn})});
  }
};

TEST(Sprite, TurnsCounterclockwiseForPositiveRotation) {
  CardScene scene;
  Canvas upright = scene.at(0, 0, 0);
  EXPECT_TRUE(red(upright, 20, 4));
  EXPECT_EQ(upright.rgb(20, 20), 0xFF8000u);  // mask artwork over the texture
  EXPECT_EQ(upright.pixel(20, 0), 0u);        // outside the window

  // The mark keeps its 16 pixels from the centre and moves from (20, 4) to (4, 20). The orange dot
  // belongs to the mask, which does not turn, so it stays where it was.
  Canvas quarter = scene.at(0, 0, 90);  // the top goes to the left
  EXPECT_TRUE(red(quarter, 4, 20));
  EXPECT_FALSE(red(quarter, 20, 4));
  EXPECT_EQ(quarter.rgb(20, 20), 0xFF8000u);

  Canvas negative_scale = scene.at(0, 0, 90, -1);  // the top goes to the right
  EXPECT_TRUE(red(negative_scale, 35, 20));
  EXPECT_TRUE(red(scene.at(0, 0, 180), 20, 35));
  // 450 degrees is a full turn plus 90, so the mark is where the quarter turn put it.
  EXPECT_TRUE(red(scene.at(0, 0, 450), 4, 20));
}

TEST(Sprite, ShiftsAlongTheTexturesOwnAxesAndScalesAboutItsCentre) {
  CardScene scene;
  // A positive second value moves the texture down, taking the mark from y = 4 to y = 14. A
  // positive first value moves it right, from x = 20 to x = 25.
  EXPECT_TRUE(red(scene.at(0, 10, 0), 20, 14));
  EXPECT_TRUE(red(scene.at(5, 0, 0), 25, 4));
  // Turned a quarter counterclockwise, the texture's "down" points right.
  EXPECT_TRUE(red(scene.at(0, 10, 90), 14, 20));
  // At half size the mark is 8 pixels from the centre instead of 16, so it shows at (20, 12) and
  // has left (20, 4).
  EXPECT_TRUE(red(scene.at(0, 0, 0, 1, 0.5f), 20, 12));
  EXPECT_FALSE(red(scene.at(0, 0, 0, 1, 0.5f), 20, 4));
}

// Besides NaN and infinity, a shift of two million and a scale of zero count as unplaceable. In
// each case the texture is dropped, but the mask's artwork is still drawn, so a bad value does not
// blank the sprite.
TEST(Sprite, ATextureThatCannotBePlacedLeavesTheMaskArtworkDrawn) {
  CardScene scene;
  const double nan = std::nan("");
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    double x, y, turn;
    float texture_scale;
  };
  for (const Case& c : {Case{"nan shift", nan, 0, 0, 1}, Case{"nan pitch", 0, nan, 0, 1},
                        Case{"nan turn", 0, 0, nan, 1}, Case{"infinite turn", 0, 0, inf, 1},
                        Case{"far shift", 2e6, 0, 0, 1}, Case{"zero scale", 0, 0, 0, 0}}) {
    SCOPED_TRACE(c.what);
    Canvas canvas = scene.at(c.x, c.y, c.turn, 1, c.texture_scale);
    EXPECT_EQ(canvas.rgb(20, 20), 0xFF8000u);  // the mask's artwork
    // The red mark would be here, and the grey card at (5, 30), if the texture had been drawn
    // unmoved.
    EXPECT_EQ(canvas.pixel(20, 4), 0u);        // no texture in the window
    EXPECT_EQ(canvas.pixel(5, 30), 0u);
  }
  // A renderer that kept the whole sprite draws the artwork alone once a value
  // turns non-finite, and the whole sprite again afterwards.
  ELEMENT_SPRITE s{};
  s.header = header(ELEMENT_TYPE_SPRITE, 0x1500, {0, 0}, {20, 20});
  s.scale_x = s.scale_y = 1;
  s.rotation_scale = 1;
  s.texture_scale_x = s.texture_scale_y = 1;
  GaugeRenderer r([&](std::uint32_t id) -> const Bitmap* {
    auto it = scene.bitmaps.find(id);
    return it == scene.bitmaps.end() ? nullptr : &it->second;
  });
  // The first draw gives the renderer a sprite it may keep. The second must not reuse it for the
  // NaN angle, and the third must not be left with the bare artwork of the second.
  for (double turn : {0.0, nan, 0.0}) {
    Canvas c(40, 40);
    const std::vector<ElementState> chain{state(s.header, ElementKind::Sprite, {0, 0, turn})};
    r.draw(c, chain, 40, 40, Placement{0, 0, 1, 1}, {});
    EXPECT_EQ(c.rgb(20, 20), 0xFF8000u);
    EXPECT_EQ(red(c, 20, 4), !std::isnan(turn));
  }
}

// Strings --------------------------------------------------------------------------

struct TextScene : Scene {
  // The element is a member, so a test changes its flags, colours or box and calls show() again;
  // each call draws from the fields as they are then.
  ELEMENT_STRING s{};
  TextScene() {
    s.header = header(ELEMENT_TYPE_STRING, NO_BITMAP, {10, 10});
    s.box = {60, 20};
    // COLORREF has red in its lowest byte, while the canvas has it in the highest, so this
    // 0x0000FF comes out as 0xFF0000.
    s.text_color = 0x0000FF;  // COLORREF red
    s.second_color = 0x00FFFF;
    s.third_color = 0;
    std::strcpy(s.font_face, "Arial");
    s.font_weight = 500;
    s.char_set = 1;
    // Holds none of the alignment bits 0x25 or 0x2 and not 0x100, which the tests below set, so
    // text starts at the top left and is cut at the box.
    s.draw_text_flags = 0x4240;
  }
  Canvas show(const char* text, DrawOptions options = {}) {
    return draw({state(s.header, ElementKind::String, {0}, text)}, options);
  }
};

// The bounds are inclusive canvas pixels. They start out of range, so the first inked pixel sets
// all four, and right == -1 means nothing was drawn.
struct Ink {
  int left = 1000, right = -1, top = 1000, bottom = -1;
  std::uint32_t brightest = 0;
};
Ink ink(const Canvas& c) {
  Ink k;
  for (int y = 0; y < c.height(); ++y) {
    for (int x = 0; x < c.width(); ++x) {
      if (c.alpha(x, y) == 0) continue;
      k.left = std::min(k.left, x);
      k.right = std::max(k.right, x);
      k.top = std::min(k.top, y);
      k.bottom = std::max(k.bottom, y);
      // Whole rgb values are compared as numbers, which puts red first. That finds the fullest
      // pixel as long as the text has one hue, such as the red or white used here.
      k.brightest = std::max(k.brightest, c.rgb(x, y));
    }
  }
  return k;
}

TEST(String, DrawsTheTextInItsBoxWithItsColour) {
  TextScene scene;
  Ink k = ink(scene.show("888"));
  EXPECT_GE(k.left, 10);
  EXPECT_LE(k.left, 13);  // left-aligned
  // The box starts at x = 10 and is 60 wide, so its last column is 69. Its last row is 10 + 20 - 1
  // = 29.
  EXPECT_LE(k.right, 69);
  EXPECT_GE(k.top, 10);
  EXPECT_LE(k.bottom, 29);
  EXPECT_GE(k.brightest, 0xD00000u);  // red, nearly full where a stroke covers a pixel
  EXPECT_EQ(k.brightest & 0xFFFF, 0u);
  // The em is 9/16 of the box height (11 pixels here); digits stand about
  // 0.72 em.
  const int height = k.bottom - k.top + 1;
  // 11 * 0.72 is about 7.9 rows; one row either way allows for smoothed edges, which ink() counts
  // however faint they are.
  EXPECT_GE(height, 7);
  EXPECT_LE(height, 9);
  EXPECT_LE(k.top, 13);  // top-aligned
}

TEST(String, AlignmentFlagsPlaceTheText) {
  TextScene scene;
  scene.s.draw_text_flags = 0x25;  // centred, vertically centred, single line
  Ink centred = ink(scene.show("88"));
  // The box covers columns 10 to 69, whose middle is 39.5.
  EXPECT_NEAR((centred.left + centred.right) / 2.0, 39.5, 1.5);
  scene.s.draw_text_flags = 0x2;  // right
  EXPECT_GE(ink(scene.show("88")).right, 67);
}

TEST(String, LongTextIsCutAtTheBoxUnlessNoClip) {
  TextScene scene;
  EXPECT_LE(ink(scene.show("8888888888")).right, 69);
  // The same text now runs past column 69, which also shows that the check before it had something
  // to cut.
  scene.s.draw_text_flags |= 0x100;
  EXPECT_GT(ink(scene.show("8888888888")).right, 69);
}

TEST(String, ThirdColourFillsTheBoxBlackMeansNone) {
  TextScene scene;
  // (68, 28) is near the lower right corner of the box, far from the single digit at the top left,
  // so it shows the fill and not the letter.
  EXPECT_EQ(scene.show("1").pixel(68, 28), 0u);
  scene.s.third_color = 0x00FF00;  // COLORREF green
  Canvas filled = scene.show("1");
  EXPECT_EQ(filled.rgb(68, 28), 0x00FF00u);
  EXPECT_EQ(filled.rgb(10, 10), 0x00FF00u);
  EXPECT_EQ(filled.pixel(9, 10), 0u);
  EXPECT_EQ(filled.pixel(70, 10), 0u);
}

TEST(String, BlackTextHiddenOrEmptyDrawsNothing) {
  TextScene scene;
  EXPECT_EQ(ink(scene.show("")).right, -1);
  scene.s.text_color = 0;
  EXPECT_EQ(ink(scene.show("88")).right, -1);
  // The colour is made visible again before the element is hidden. Otherwise the last check would
  // pass because of the black text and say nothing about the flag.
  scene.s.text_color = 0xFFFFFF;
  scene.s.header.image_flags |= IMAGE_HIDDEN;
  EXPECT_EQ(ink(scene.show("88")).right, -1);
}

TEST(String, NarrowFaceIsNarrower) {
  TextScene scene;
  // Starting at x = 0 makes the right edge stand for the text's width. The wider box keeps the
  // clipping from shortening the wide face, which would spoil the comparison.
  scene.s.header.position = {0, 10};
  scene.s.box = {100, 20};
  scene.width = 100;
  const int wide = ink(scene.show("88888")).right;
  std::strcpy(scene.s.font_face, "Arial Narrow");
  const int narrow = ink(scene.show("88888")).right;
  EXPECT_LT(narrow, wide * 0.9);
}

TEST(String, NightDimsTextWithoutTheBrightFlag) {
  TextScene scene;
  scene.s.text_color = 0xFFFFFF;
  const auto day = ink(scene.show("8")).brightest >> 16;
  // The bright flag is still set here, so night must leave the text exactly as by day. It is
  // cleared only for the next drawing.
  EXPECT_EQ(ink(scene.show("8", DrawOptions{.night = true})).brightest >> 16, day);
  scene.s.header.image_flags &= ~IMAGE_BRIGHT;
  const auto dim = ink(scene.show("8", DrawOptions{.night = true})).brightest >> 16;
  EXPECT_NEAR(dim, day * render::NIGHT_DIM_FACTOR, 2.0);
}

// Output ---------------------------------------------------------------------------

TEST(Output, SameChainSamePngBytes) {
  NeedleScene needle_scene;
  std::vector<NONLINEARITY> table = compass_rose();
  // Every call makes a new canvas and renderer, so equal bytes mean that drawing and PNG writing
  // depend on nothing but their input. The value falls between table entries, which gives a
  // slanted needle with smoothed edges.
  auto once = [&] { return needle_scene.at_value(table, 37.25).png(); };
  EXPECT_EQ(once(), once());
  TextScene text_scene;
  EXPECT_EQ(text_scene.show("29.92").png(), text_scene.show("29.92").png());
  CardScene card;
  EXPECT_EQ(card.at(0, 3, 33.3).png(), card.at(0, 3, 33.3).png());
}

TEST(Output, ScaleEnlargesEveryPixel) {
  Scene scene;
  Bitmap dot = solid(1, 1, 0x00FF00);
  scene.bitmaps[0x1100] = dot;
  auto h = header(ELEMENT_TYPE_STATIC_IMAGE, 0x1100, {5, 5});
  // At scale 3 gauge pixel 5 becomes canvas pixels 15 to 17. Those must have the full colour, and
  // 14 and 18 must stay empty, so the enlargement does not blur.
  Canvas c = scene.draw({state(h, ElementKind::StaticImage)}, {}, 3.0);
  EXPECT_EQ(c.width(), 300);
  EXPECT_EQ(c.rgb(15, 15), 0x00FF00u);
  EXPECT_EQ(c.rgb(17, 17), 0x00FF00u);
  EXPECT_EQ(c.pixel(18, 18), 0u);
  EXPECT_EQ(c.pixel(14, 15), 0u);
}

TEST(Output, DrawingIsClippedToTheGaugeArea) {
  Scene scene;
  scene.width = scene.height = 10;
  scene.bitmaps[0x1100] = solid(20, 20, 0x00FF00);
  auto h = header(ELEMENT_TYPE_STATIC_IMAGE, 0x1100, {0, 0});
  // The canvas is larger than the gauge and than the 20 x 20 image, so the cut at column 10 can
  // come from the gauge area alone. Scene::draw would make the canvas as small as the gauge, hence
  // the direct call.
  Canvas c(30, 30);
  GaugeRenderer r([&](std::uint32_t id) { return &scene.bitmaps.at(id); });
  r.draw(c, std::vector<ElementState>{state(h, ElementKind::StaticImage)}, 10, 10, {}, {});
  EXPECT_EQ(c.rgb(9, 9), 0x00FF00u);
  EXPECT_EQ(c.pixel(10, 9), 0u);
}

}  // namespace

TEST(Output, AKeptRendererDrawsWhatANewOneDraws) {
  // One renderer through changing values keeps images of needles, sprites and
  // texts between draws; each draw must match a renderer that starts afresh.
  CardScene scene;
  Bitmap needle = solid(30, 3, 0);
  box(needle, 0, 1, 30, 1, 0xFFFFFF);
  scene.bitmaps[0x1100] = needle;
  auto lookup = [&scene](std::uint32_t id) -> const Bitmap* {
    auto it = scene.bitmaps.find(id);
    return it == scene.bitmaps.end() ? nullptr : &it->second;
  };
  std::vector<NONLINEARITY> table = {{{39, 20}, 0, 0}, {{20, 39}, 100, 0}};
  ELEMENT_NEEDLE n{};
  n.header = header(ELEMENT_TYPE_NEEDLE, 0x1100, {20, 20}, {0, 1});
  n.nonlinearity = table.data();
  n.nonlinearity_count = 2;
  ELEMENT_SPRITE s{};
  s.header = header(ELEMENT_TYPE_SPRITE, 0x1500, {0, 0}, {20, 20});
  s.scale_x = s.scale_y = s.rotation_scale = 1;
  s.texture_scale_x = s.texture_scale_y = 1;
  GaugeRenderer kept(lookup);
  // Read with the nights below: 30 comes twice, first by day and then by night, so an image kept
  // for the same value must not be reused with the wrong brightness. The last draw returns to the
  // first value.
  const double values[] = {0, 30, 30, 75, 0};
  const bool nights[] = {false, false, true, true, false};
  for (std::size_t i = 0; i < std::size(values); ++i) {
    std::vector<ElementState> chain = {
        state(s.header, ElementKind::Sprite, {0, values[i] / 10, values[i]}),
        state(n.header, ElementKind::Needle, {values[i]})};
    // The chain points at this header, so the change reaches the draw below. The flag stays off
    // for the last draw as well, where value 0 by day must look like a fresh drawing again.
    if (i == 3) n.header.image_flags &= ~IMAGE_BRIGHT;
    Canvas a(40, 40);
    Canvas b(40, 40);
    kept.draw(a, chain, 40, 40, {}, DrawOptions{.night = nights[i]});
    GaugeRenderer(lookup).draw(b, chain, 40, 40, {}, DrawOptions{.night = nights[i]});
    EXPECT_EQ(a.png(), b.png()) << "draw " << i;
  }
}
