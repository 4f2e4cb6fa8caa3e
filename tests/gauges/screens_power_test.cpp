// screens_power, the optional helper module that switches the display screens
// on while the avionics are powered, next to a display gauge in one host.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "gauge_fixture.h"
#include "panelhost/module.h"

namespace {

constexpr std::uint32_t kAvionics = 440;

struct Cockpit {
  panelhost::Host host;
  std::unique_ptr<panelhost::Gauge> power =
      host.load(std::filesystem::path(PANEL_OPTIONAL_MODULE_DIR) / "screens_power.gau");
  std::unique_ptr<panelhost::Gauge> screen = host.load(panelhost::resolve_module("eicas_upper"));

  void cycle() {
    power->cycle();
    screen->cycle();
  }
  bool screen_dark() const {
    for (const auto& e : screen->elements()) {
      if (std::string(e.header->name) == "upper_display_overlay") {
        return (e.header->image_flags & IMAGE_HIDDEN) == 0;
      }
    }
    ADD_FAILURE() << "no screen-off overlay";
    return false;
  }
};

TEST(ScreensPower, IsAHelperOutsideTheInstruments) {
  Cockpit c;
  EXPECT_STREQ(c.power->header().gauge_name, "screens_power");
  EXPECT_EQ(c.power->module().name(), "screens_power.gau");
  const auto built = panelhost::available_modules();
  EXPECT_EQ(std::count(built.begin(), built.end(), "screens_power"), 0)
      << "the helper sits among the instruments' modules";
}

TEST(ScreensPower, SwitchesTheScreensWithTheAvionics) {
  // Each step: avionics value, a value someone else writes into "display"
  // before the cycle (or -1), "display" and the screen after two cycles.
  struct Step {
    double avionics;
    int written;
    int display;
    bool dark;
  } steps[] = {
      {0, -1, 0, true},      // unpowered: the display gauge's first draw darkens it
      {1, -1, 1, false},     // powered: on, and kept on
      {0, -1, 0, true},      // power lost: off once
      {0, 1, 1, false},      // then "display" is left to whoever else sets it
      {NAN, 0, 0, true},     // no value is no power
      {28.5, -1, 1, false},  // any other value is power
  };
  Cockpit c;
  for (const Step& s : steps) {
    c.host.set_var(kAvionics, s.avionics);
    if (s.written >= 0) c.host.set_named("display", s.written);
    c.cycle();
    c.cycle();
    EXPECT_EQ(c.host.named("display"), s.display) << "avionics " << s.avionics;
    EXPECT_EQ(c.screen_dark(), s.dark) << "avionics " << s.avionics;
  }
}

TEST(ScreensPower, PowerOnFromTheFirstCycleSurvivesTheDisplaysFirstDraw) {
  Cockpit c;
  c.host.set_var(kAvionics, 1);
  c.cycle();  // the display gauge writes 0 on its first draw, after the helper
  c.cycle();
  EXPECT_EQ(c.host.named("display"), 1);
  c.cycle();
  EXPECT_FALSE(c.screen_dark());
}

}  // namespace
