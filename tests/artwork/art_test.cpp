// The registered artwork of the instruments: sizes, transparency, mask windows
// and the geometry the elements rely on.
#include "artwork/art.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "artwork/image.h"

namespace {

using art::Image;

constexpr std::uint32_t kWindow = 0x010101;

// Leaves no font caches behind for the leak checker.
class FontCaches : public testing::Environment {
 public:
  void TearDown() override { art::release_font_caches(); }
};
testing::Environment* const font_caches = testing::AddGlobalTestEnvironment(new FontCaches);

// Each bitmap is drawn once, reduced like the files artgen writes.
const Image& bitmap(const std::string& deliverable, std::uint32_t id) {
  static std::map<std::pair<std::string, std::uint32_t>, Image> cache;
  auto key = std::make_pair(deliverable, id);
  auto it = cache.find(key);
  if (it == cache.end()) {
    Image img;
    for (const art::BitmapDef& d : art::bitmaps_of(deliverable)) {
      if (d.id == id) {
        std::vector<std::uint8_t> bytes = art::bmp_file(d);
        EXPECT_TRUE(art::decode_bmp(bytes, img)) << deliverable << " " << id;
      }
    }
    it = cache.emplace(key, std::move(img)).first;
  }
  return it->second;
}

bool all_black(const Image& img) {
  for (std::uint32_t p : img.pixels) {
    if (p != 0) return false;
  }
  return true;
}

int red(std::uint32_t p) { return static_cast<int>(p >> 16 & 0xFF); }
int green(std::uint32_t p) { return static_cast<int>(p >> 8 & 0xFF); }
int blue(std::uint32_t p) { return static_cast<int>(p & 0xFF); }
int brightness(std::uint32_t p) { return red(p) + green(p) + blue(p); }

struct Expected {
  const char* deliverable;
  std::uint32_t id;
  int width;
  int height;
};

const Expected kBitmaps[] = {
    {"push_button_1", 0x100, 23, 22},       {"push_button_2", 0x100, 23, 22},
    {"electrical", 0x100, 19, 19},          {"compass", 0x100, 180, 180},
    {"compass", 0x1100, 180, 180},          {"compass", 0x1101, 180, 180},
    {"stall_warning", 0x100, 60, 60},       {"stall_warning", 0x1100, 42, 41},
    {"standby_combi", 0x100, 190, 190},     {"standby_combi", 0x1400, 50, 9},
    {"standby_combi", 0x1600, 190, 190},    {"standby_combi", 0x1700, 610, 34},
    {"standby_combi", 0x1701, 117, 34},     {"standby_attitude", 0x100, 170, 170},
    {"standby_attitude", 0x1200, 72, 9},    {"standby_attitude", 0x1400, 42, 6},
    {"standby_attitude", 0x1500, 9, 7},     {"standby_attitude", 0x1600, 170, 170},
    {"standby_attitude", 0x1601, 170, 170},
};

TEST(Artwork, EachInstrumentHasExactlyItsBitmapsAtTheirSizes) {
  std::map<std::string, std::vector<std::uint32_t>> wanted;
  for (const Expected& e : kBitmaps) {
    wanted[e.deliverable].push_back(e.id);
    const Image& img = bitmap(e.deliverable, e.id);
    EXPECT_EQ(img.width, e.width) << e.deliverable << " " << std::hex << e.id;
    EXPECT_EQ(img.height, e.height) << e.deliverable << " " << std::hex << e.id;
  }
  for (const auto& [deliverable, ids] : wanted) {
    std::vector<std::uint32_t> got;
    for (const art::BitmapDef& d : art::bitmaps_of(deliverable)) got.push_back(d.id);
    EXPECT_EQ(got, ids) << deliverable;
  }
}

TEST(Artwork, FilesAreByteIdenticalFromRunToRun) {
  for (const art::BitmapDef& d : art::registered_bitmaps()) {
    EXPECT_EQ(art::bmp_file(d), art::bmp_file(d)) << d.deliverable << " " << std::hex << d.id;
  }
}

TEST(Artwork, TransparentBackgrounds) {
  for (auto [deliverable, id] :
       std::vector<std::pair<const char*, std::uint32_t>>{{"push_button_1", 0x100},
                                                          {"push_button_2", 0x100},
                                                          {"compass", 0x100},
                                                          {"standby_combi", 0x100}}) {
    EXPECT_TRUE(all_black(bitmap(deliverable, id))) << deliverable;
  }
}

TEST(Artwork, RoundPicturesHaveTransparentCorners) {
  for (auto [deliverable, id] :
       std::vector<std::pair<const char*, std::uint32_t>>{{"compass", 0x1100},
                                                          {"compass", 0x1101},
                                                          {"standby_combi", 0x1600},
                                                          {"standby_attitude", 0x100},
                                                          {"standby_attitude", 0x1601}}) {
    const Image& img = bitmap(deliverable, id);
    const int w = img.width - 1;
    const int h = img.height - 1;
    for (auto [x, y] : {std::pair{0, 0}, {w, 0}, {0, h}, {w, h}, {8, 8}, {w - 8, h - 8}}) {
      EXPECT_EQ(img.at(x, y), 0u) << deliverable << " " << std::hex << id << " at " << std::dec << x
                                  << "," << y;
    }
  }
}

TEST(Artwork, OpaqueFacesHaveNoTransparentHoles) {
  // Everything inside these pictures must cover what lies below.
  struct Area {
    const char* deliverable;
    std::uint32_t id;
    int x0, y0, x1, y1;
  };
  for (const Area& a :
       {Area{"stall_warning", 0x1100, 0, 0, 42, 41}, Area{"stall_warning", 0x100, 1, 1, 53, 50},
        Area{"electrical", 0x100, 0, 0, 19, 19}, Area{"standby_combi", 0x1700, 0, 0, 610, 34},
        Area{"standby_attitude", 0x1600, 0, 0, 170, 170}}) {
    const Image& img = bitmap(a.deliverable, a.id);
    int holes = 0;
    for (int y = a.y0; y < a.y1; ++y) {
      for (int x = a.x0; x < a.x1; ++x) holes += img.at(x, y) == 0;
    }
    EXPECT_EQ(holes, 0) << a.deliverable << " " << std::hex << a.id;
  }
}

TEST(Artwork, CompassCardFillsItsWindowAndTheMaskCarriesTheAircraft) {
  const Image& card = bitmap("compass", 0x1100);
  const Image& mask = bitmap("compass", 0x1101);
  int window = 0;
  int covered_outside = 0;
  for (int y = 0; y < 180; ++y) {
    for (int x = 0; x < 180; ++x) {
      const double r = std::hypot(x + 0.5 - 90, y + 0.5 - 90);
      const std::uint32_t m = mask.at(x, y);
      if (m == kWindow) {
        ++window;
        EXPECT_NE(card.at(x, y), 0u) << x << "," << y;  // the card shows everywhere in it
      }
      if (r > 90.5) covered_outside += m != 0;
      const bool lubber = x >= 85 && x <= 94 && y <= 24;
      if (r < 89 && r > 40 && !lubber) {
        EXPECT_EQ(m, kWindow) << x << "," << y;
      }
    }
  }
  EXPECT_GT(window, 24000);  // about pi * 90^2, less the aircraft
  EXPECT_EQ(covered_outside, 0);
  // The lubber line at the top centre, orange over the card's ticks.
  EXPECT_GT(red(mask.at(90, 10)), 200);
  // Orange aircraft at the centre.
  const std::uint32_t centre = mask.at(90, 86);
  EXPECT_GT(red(centre), 200);
  EXPECT_GT(red(centre), blue(centre) + 150);
}

// Longest run of bright pixels along a column (vertical) or a row inside a box.
int longest_run(const Image& img, int x0, int y0, int x1, int y1, bool vertical) {
  int best = 0;
  const int outer_end = vertical ? x1 : y1;
  const int inner_begin = vertical ? y0 : x0;
  const int inner_end = vertical ? y1 : x1;
  for (int o = vertical ? x0 : y0; o < outer_end; ++o) {
    int run = 0;
    for (int i = inner_begin; i < inner_end; ++i) {
      const std::uint32_t p = vertical ? img.at(o, i) : img.at(i, o);
      run = brightness(p) > 450 ? run + 1 : 0;
      best = std::max(best, run);
    }
  }
  return best;
}

TEST(Artwork, CompassCardHasNorthAtTheTopAndLettersFacingTheCentre) {
  const Image& card = bitmap("compass", 0x1100);
  // N upright at the top: two vertical stems, one each side of x = 90.
  EXPECT_GE(longest_run(card, 78, 18, 90, 44, true), 9);
  EXPECT_GE(longest_run(card, 90, 18, 102, 44, true), 9);
  // E at the right, turned with the card: its stem (the longest stroke) lies
  // across, its arms stand upright.
  const int across = longest_run(card, 134, 78, 158, 102, false);
  EXPECT_GE(across, 11);
  EXPECT_LT(longest_run(card, 134, 78, 158, 102, true), across - 1);
  // S at the bottom has no long straight stem.
  EXPECT_LT(longest_run(card, 78, 136, 102, 162, true), 9);
}

TEST(Artwork, AirspeedTapeMarksSitWhereTheWindowReadsThem) {
  // At value v the window (117 wide) shows the tape from v * 493 / 470, so the
  // value under the index at the window centre is at 58.5 + v * 493 / 470.
  const Image& tape = bitmap("standby_combi", 0x1700);
  for (int v : {0, 60, 100, 150, 250, 470, 500}) {
    const double x = 58.5 + v * 493.0 / 470.0;
    int best = -1;
    int best_b = -1;
    for (int c = static_cast<int>(x) - 3; c <= static_cast<int>(x) + 3; ++c) {
      if (brightness(tape.at(c, 31)) > best_b) {
        best_b = brightness(tape.at(c, 31));
        best = c;
      }
    }
    EXPECT_NEAR(best + 0.5, x, 1.0) << "mark for " << v;
    EXPECT_GT(best_b, 600) << "mark for " << v;
  }
  const Image& window = bitmap("standby_combi", 0x1701);
  for (std::uint32_t p : window.pixels) ASSERT_EQ(p, kWindow);
}

TEST(Artwork, AttitudeBallPitchScale) {
  const Image& ball = bitmap("standby_attitude", 0x1600);
  // Sky above, ground below, white horizon on the middle.
  EXPECT_GT(blue(ball.at(20, 20)), red(ball.at(20, 20)) + 80);
  EXPECT_GT(red(ball.at(20, 150)), blue(ball.at(20, 150)) + 50);
  EXPECT_GT(brightness(ball.at(20, 84)), 700);
  // Pitch lines 12.6 pixels per 10: dark above the horizon, white below.
  for (int pitch : {10, 20}) {
    const int above = static_cast<int>(std::floor(85 - pitch * 1.26));
    const int below = static_cast<int>(std::floor(85 + pitch * 1.26));
    EXPECT_LT(brightness(ball.at(85, above)), 120) << pitch;
    EXPECT_GT(brightness(ball.at(85, below)), 600) << pitch;
  }
}

TEST(Artwork, AttitudeMaskWindowAndFixedMarks) {
  const Image& mask = bitmap("standby_attitude", 0x1601);
  for (int deg = 0; deg < 360; deg += 15) {
    const double a = deg * 3.14159265358979 / 180;
    const int x = static_cast<int>(std::floor(85 + 37 * std::cos(a)));
    const int y = static_cast<int>(std::floor(85 + 37 * std::sin(a)));
    EXPECT_EQ(mask.at(x, y), kWindow) << deg;
  }
  // The bank scale's top triangle just outside the window.
  EXPECT_GT(brightness(mask.at(85, 42)), 700);
  // The orange wing bars either side of the centre.
  for (int x : {62, 108}) {
    EXPECT_GT(red(mask.at(x, 85)), 200) << x;
    EXPECT_LT(blue(mask.at(x, 85)), 60) << x;
  }
  // Background disc of the ball's window under it.
  const Image& background = bitmap("standby_attitude", 0x100);
  EXPECT_NE(background.at(85, 85), 0u);
  EXPECT_NE(background.at(85, 47), 0u);
  EXPECT_EQ(background.at(85, 40), 0u);
}

TEST(Artwork, NeedlesPointRightFromTheirPivot) {
  struct Needle {
    const char* deliverable;
    std::uint32_t id;
    int pivot_x, pivot_y;
  };
  for (const Needle& n :
       {Needle{"standby_combi", 0x1400, 5, 6}, Needle{"standby_attitude", 0x1400, 4, 5}}) {
    const Image& img = bitmap(n.deliverable, n.id);
    // Something is drawn near the pivot, and the far end of the artwork is at
    // the right end of the bitmap.
    int near_pivot = 0;
    for (int y = std::max(0, n.pivot_y - 2); y <= std::min(img.height - 1, n.pivot_y + 2); ++y) {
      for (int x = n.pivot_x - 2; x <= n.pivot_x + 2; ++x) near_pivot += img.at(x, y) != 0;
    }
    EXPECT_GT(near_pivot, 4) << n.deliverable;
    int rightmost = 0;
    for (int y = 0; y < img.height; ++y) {
      for (int x = 0; x < img.width; ++x) {
        if (brightness(img.at(x, y)) > 300) rightmost = std::max(rightmost, x);
      }
    }
    EXPECT_GE(rightmost, img.width - 2) << n.deliverable;
    // Nothing to the left of the pivot end beyond its hub or dot.
    EXPECT_EQ(img.at(0, 0), 0u) << n.deliverable;
  }
}

}  // namespace
