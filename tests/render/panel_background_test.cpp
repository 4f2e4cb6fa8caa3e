// The panel window's background bitmap (file= / file_1024= in panel.cfg) and
// the default panel's own artwork under its gauges.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "artwork/image.h"
#include "panelhost/error.h"
#include "panelhost/module.h"
#include "panelhost/panel.h"

namespace {

namespace fs = std::filesystem;
using panelhost::HostError;
using panelhost::render::DrawOptions;
using panelhost::render::Panel;
using panelhost::render::parse_panel;
using panelhost::render::read_panel;

class PanelBackground : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("panel_bg_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const std::string& name, const std::string& bytes) const {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  // A 2 x 1 bitmap: red, then pure black (transparent).
  void write_bitmap(const std::string& name, std::uint32_t left = 0xFF0000) const {
    art::Image image{2, 1, {left, 0x000000}};
    const auto bytes = art::encode_bmp24(image);
    write(name, std::string(bytes.begin(), bytes.end()));
  }
  fs::path dir_;
};

TEST_F(PanelBackground, BitmapIsStretchedOverTheWindowWithBlackTransparent) {
  write_bitmap("Back.BMP");
  // The name differs in case, as panel folders from Windows often do.
  write("panel.cfg", "[Window00]\nfile=back.bmp\nsize_mm=4,2\nbackground_color=0,0,255\n");
  panelhost::Host host;
  Panel panel(host, read_panel(dir_));
  panel.cycle();
  for (double scale : {1.0, 3.0, 1.5}) {
    auto canvas = panel.render(DrawOptions{}, scale);
    const int w = canvas.width();
    const int h = canvas.height();
    // Each bitmap pixel covers half the window; black lets the colour through.
    EXPECT_EQ(canvas.rgb(0, 0), 0xFF0000u) << scale;
    EXPECT_EQ(canvas.rgb(w / 2 - 1, h - 1), 0xFF0000u) << scale;
    EXPECT_EQ(canvas.rgb(w - 1, 0), 0x0000FFu) << scale;
    EXPECT_EQ(canvas.alpha(w - 1, h - 1), 255) << scale;
  }
  // At night the panel is flood-lit: colour and bitmap alike.
  auto night = panel.render(DrawOptions{.night = true});
  const double* flood = panelhost::render::PANEL_FLOOD_LIGHT;
  EXPECT_EQ(night.rgb(0, 0), static_cast<std::uint32_t>(std::lround(255 * flood[0])) << 16);
  EXPECT_EQ(night.rgb(3, 0), static_cast<std::uint32_t>(std::lround(255 * flood[2])));
}

TEST_F(PanelBackground, TheLargeScreenBitmapWinsInEitherOrder) {
  write_bitmap("small.bmp", 0x00FF00);
  write_bitmap("large.bmp", 0xFF0000);
  for (const std::string keys :
       {"file=small.bmp\nfile_1024=large.bmp\n", "file_1024=large.bmp\nfile=small.bmp\n"}) {
    write("panel.cfg", "[Window00]\nsize_mm=2,1\n" + keys);
    panelhost::Host host;
    Panel panel(host, read_panel(dir_ / "panel.cfg"));
    EXPECT_EQ(panel.render(DrawOptions{}).rgb(0, 0), 0xFF0000u) << keys;
  }
}

TEST_F(PanelBackground, MissingOrBrokenBitmapNamesFileAndLine) {
  write("broken.bmp", "BM not really a bitmap");
  const std::string cfg = (dir_ / "panel.cfg").string();
  struct Case {
    std::string file_line;
    std::string what;
  } cases[] = {{"file=absent.bmp", "absent.bmp"}, {"file=broken.bmp", "broken.bmp"}};
  for (const auto& c : cases) {
    write("panel.cfg", "[Window00]\nsize_mm=2,1\n" + c.file_line + "\n");
    panelhost::Host host;
    try {
      Panel panel(host, read_panel(dir_));
      ADD_FAILURE() << c.file_line << " was accepted";
    } catch (const HostError& e) {
      const std::string what = e.what();
      EXPECT_TRUE(what.starts_with(cfg + ":3: ")) << what;
      EXPECT_NE(what.find(c.what), std::string::npos) << what;
    }
  }
  try {
    parse_panel("[Window00]\nsize_mm=2,1\nfile=\n", "p.cfg");
    ADD_FAILURE() << "an empty file= was accepted";
  } catch (const HostError& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("p.cfg:3: ")) << e.what();
  }
}

// Where a screen's off cover gives way to the glass when the screen is
// switched on, the glass must be no lighter than the cover, channel by channel
// (a level or two of anti-aliasing at the cover's rim aside): otherwise a
// screen switched on would look lighter than off.
TEST(DefaultPanelArtwork, GlassUnderEveryScreenIsNoLighterThanItsOffCover) {
  panelhost::Host host;
  Panel panel(host, panelhost::render::default_panel());
  const panelhost::Bitmap* back = panel.background_bitmap();
  ASSERT_NE(back, nullptr) << "the built-in panel carries no background bitmap";
  ASSERT_EQ(back->width, panel.width());
  ASSERT_EQ(back->height, panel.height());
  panel.cycle();
  panel.cycle();  // "display" is 0 and every screen is off after the first draw
  std::map<std::string, panelhost::render::Canvas> off;
  for (std::size_t i = 0; i < panel.size(); ++i) {
    off.emplace(panel.entry(i).module,
                panelhost::render::render_gauge(panel.gauge(i), panel.placement(i).scale_x));
  }
  // Screens on: "display" for the four displays, the on/off buttons of the
  // radios and the position display.
  host.set_named("display", 1);
  const std::map<std::string, std::pair<int, int>> power_buttons = {
      {"radio_1", {158, 9}}, {"radio_2", {158, 9}}, {"position_display", {14, 8}}};
  for (std::size_t i = 0; i < panel.size(); ++i) {
    if (auto b = power_buttons.find(panel.entry(i).module); b != power_buttons.end()) {
      panel.gauge(i).click(b->second.first, b->second.second, panelhost::Click::Left);
    }
  }
  panel.cycle();
  const std::set<std::string> screens = {"pfd",     "nav_display", "eicas_upper",     "eicas_lower",
                                         "radio_1", "radio_2",     "position_display"};
  for (std::size_t i = 0; i < panel.size(); ++i) {
    const std::string& module = panel.entry(i).module;
    if (!screens.count(module)) continue;
    const auto at = panel.placement(i);
    ASSERT_EQ(at.scale_x, at.scale_y) << module;
    ASSERT_EQ(at.scale_x, std::floor(at.scale_x)) << module << " is not enlarged by a whole number";
    const auto& dark = off.at(module);
    const auto lit = panelhost::render::render_gauge(panel.gauge(i), at.scale_x);
    int uncovered = 0;
    int lighter = 0;
    std::string first;
    for (int y = 0; y < dark.height(); ++y) {
      for (int x = 0; x < dark.width(); ++x) {
        if (dark.alpha(x, y) != 255 || lit.alpha(x, y) != 0) continue;
        ++uncovered;
        const std::uint32_t cover = dark.rgb(x, y);
        const std::uint32_t glass =
            back->at(static_cast<int>(at.x) + x, static_cast<int>(at.y) + y);
        for (int shift : {16, 8, 0}) {
          if ((glass >> shift & 0xFF) > (cover >> shift & 0xFF) + 2u) {
            if (lighter++ == 0) first = std::to_string(x) + "," + std::to_string(y);
            break;
          }
        }
      }
    }
    // radio_2's legend keeps its own opaque screen; elsewhere the glass shows.
    if (module != "radio_2") {
      EXPECT_GT(uncovered, 1000) << module << ": no cover gave way";
    }
    EXPECT_EQ(lighter, 0) << module << ": the glass is lighter than the off cover at " << lighter
                          << " pixels, first at gauge pixel " << first;
  }
}

}  // namespace
