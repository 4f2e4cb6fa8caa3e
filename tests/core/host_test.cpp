// The host core: loading, set-up, the panel cycle and click routing.
#include "panelhost/host.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>

#include "gauge_fixture.h"
#include "panelhost/error.h"

namespace {

std::string fixture(const std::string& name) {
  return std::string(PANEL_BINARY_DIR) + "/test_modules/" + name + ".gau";
}

// Returns the message of a failed load, or an empty string if the load succeeds, which then fails
// the caller's search for the expected text. The host is local, so it is gone before the next call
// creates another.
std::string load_error(const std::string& path) {
  panelhost::Host host;
  try {
    host.load(path);
  } catch (const panelhost::HostError& e) {
    return e.what();
  }
  return "";
}

TEST(ModuleLoading, RefusesWhatIsNotAGaugeModule) {
  const std::string text_file = std::string(PANEL_BINARY_DIR) + "/not_a_module.gau";
  // The unnamed stream closes at the end of this statement, so the text is on disk before the
  // module loader opens the file.
  std::ofstream(text_file) << "plain text\n";
  struct Case {
    std::string path;
    std::string message;
  };
  const Case cases[] = {
      {fixture("missing"), "module file not found"},
      {text_file, "not a loadable module"},
      {fixture("fixture_no_linkage"), "does not export Linkage"},
      {fixture("fixture_bad_id"), "module id 18, expected 19"},
  };
  for (const Case& c : cases) {
    std::string error = load_error(c.path);
    EXPECT_NE(error.find(c.message), std::string::npos) << c.path << ": " << error;
    EXPECT_NE(error.find(c.path), std::string::npos) << "the message names the file: " << error;
  }
}

TEST(ModuleLoading, UnknownDeliverableNamesTheBuiltOnes) {
  try {
    panelhost::resolve_module("no_such_gauge");
    // Reached only if resolve_module returns instead of throwing.
    FAIL();
  } catch (const panelhost::HostError& e) {
    EXPECT_NE(std::string(e.what()).find("compass"), std::string::npos) << e.what();
  }
}

TEST(ModuleLoading, SetsUpTheGauge) {
  panelhost::Host host;
  auto gauge = host.load(fixture("fixture_probe"));
  EXPECT_EQ(gauge->module().name(), "fixture_probe.gau");
  ASSERT_EQ(gauge->elements().size(), 3u);
  // PRE_INITIALIZE bound "display" and nothing else happened yet.
  auto* needle = reinterpret_cast<ELEMENT_NEEDLE*>(gauge->elements()[1].header);
  // Calibration directions: clockwise from straight up about the pivot (10,10).
  EXPECT_DOUBLE_EQ(needle->nonlinearity[0].degrees, 0.0);
  EXPECT_DOUBLE_EQ(needle->nonlinearity[1].degrees, 90.0);
  EXPECT_DOUBLE_EQ(needle->nonlinearity[2].degrees, 180.0);
  EXPECT_DOUBLE_EQ(needle->nonlinearity[3].degrees, 270.0);
}

TEST(PanelCycle, SourcesAreFreshBeforeCallbacks) {
  panelhost::Host host;
  auto gauge = host.load(fixture("fixture_probe"));
  // Two different values show that the needle takes the current one in each cycle, not the one
  // left from the cycle before.
  for (double v : {12.5, -3.0}) {
    host.set_var(9, v);
    gauge->cycle();
    EXPECT_EQ(gauge->elements()[1].values[0], v);
  }
}

TEST(PanelCycle, UnknownTokensReadZero) {
  panelhost::Host host;
  // The value field must be overwritten with 0 for a token the host does not know, while the 99
  // ends up in previous.
  MODULE_VAR v = {4242, nullptr, 0, 99.0, 0.0};
  host.lookup(&v);
  EXPECT_EQ(v.value, 0.0);
  EXPECT_EQ(v.previous, 99.0);
}

TEST(PanelCycle, DisplayIsZeroedOnTheFirstDrawOnly) {
  panelhost::Host host;
  // Set before the module loads, so the first cycle has a non-zero value to read. The overlay is
  // hidden while it reads non-zero: the cycles read 1, 0 and 5, giving hidden, shown, hidden. The
  // 5 survives the third cycle because only the first draw writes the zero.
  host.set_named("display", 1);
  auto gauge = host.load(fixture("fixture_probe"));
  const auto& overlay = gauge->elements()[2];
  gauge->cycle();  // the overlay reads 1 before the first draw zeroes it
  EXPECT_TRUE(overlay.header->image_flags & IMAGE_HIDDEN);
  EXPECT_EQ(host.named("display"), 0);
  gauge->cycle();
  EXPECT_FALSE(overlay.header->image_flags & IMAGE_HIDDEN);
  host.set_named("display", 5);
  gauge->cycle();
  EXPECT_EQ(host.named("display"), 5);
  EXPECT_TRUE(overlay.header->image_flags & IMAGE_HIDDEN);
}

TEST(PanelCycle, ReloadingStartsFromAFreshModule) {
  // The second round sees the 3 zeroed again only if the module's first-draw state was reset by
  // the reload. Each round's gauge is destroyed before its host, in reverse order of declaration.
  for (int round = 0; round < 2; ++round) {
    panelhost::Host host;
    host.set_named("display", 3);
    auto gauge = host.load(fixture("fixture_probe"));
    gauge->cycle();
    EXPECT_EQ(host.named("display"), 0) << "round " << round;
  }
}

TEST(PanelCycle, FailedDisplayBindingWritesNothingAndShowsTheOverlay) {
  // With registration refused the gauge has no variable to write to, so the name must still be
  // absent after two cycles, and the overlay stays visible as it does for a zero.
  panelhost::Host host(panelhost::Host::Options{.register_display = false});
  auto gauge = host.load(fixture("fixture_probe"));
  gauge->cycle();
  gauge->cycle();
  EXPECT_FALSE(host.has_named("display"));
  EXPECT_FALSE(gauge->elements()[2].header->image_flags & IMAGE_HIDDEN);
}

TEST(ClickRouting, ByBoxAndMouseFlags) {
  struct Case {
    int x, y;
    panelhost::Click kind;
    std::vector<ID32> events;
  };
  using panelhost::Click;
  // Far edges are exclusive: 9,9 hits the left area but 10,9 and 9,10 miss, and 29,9 hits the
  // right area but 30,0 misses. The mouse flags choose as well: inside the left area a left click
  // sends 1, a held left button sends 2 and a right click sends nothing.
  const Case cases[] = {
      {0, 0, Click::Left, {1}}, {9, 9, Click::Left, {1}},   {10, 9, Click::Left, {}},
      {9, 10, Click::Left, {}}, {-1, 0, Click::Left, {}},   {5, 5, Click::LeftHeld, {2}},
      {5, 5, Click::Right, {}}, {20, 0, Click::Right, {3}}, {29, 9, Click::Right, {3}},
      {20, 0, Click::Left, {}}, {30, 0, Click::Right, {}},  {25, 5, Click::LeftHeld, {}},
  };
  for (const Case& c : cases) {
    // A new host for each case keeps the event log to that one click. It must go out of scope
    // before the next case, as only one host may be active.
    panelhost::Host host;
    auto gauge = host.load(fixture("fixture_probe"));
    gauge->click(c.x, c.y, c.kind);
    std::vector<ID32> got;
    for (const auto& k : host.key_events()) {
      got.push_back(k.id);
      EXPECT_EQ(k.arg, 0u);
    }
    EXPECT_EQ(got, c.events) << c.x << "," << c.y << " kind " << static_cast<int>(c.kind);
  }
}

TEST(ClickRouting, SoundsAreRecorded) {
  panelhost::Host host;
  auto gauge = host.load(fixture("fixture_probe"));
  gauge->click(20, 0, panelhost::Click::Right);
  ASSERT_EQ(host.sounds().size(), 1u);
  EXPECT_EQ(host.sounds()[0].file, "sound\\CLICK.WAV");
  EXPECT_EQ(host.sounds()[0].flags, 0x20001u);
}

TEST(HostLifecycle, OnlyOneActiveHost) {
  panelhost::Host host;
  // The first host is still alive here, so the constructor throws. Hosts created one after
  // another, as in the loops above, are accepted.
  EXPECT_THROW(panelhost::Host second, panelhost::HostError);
}

}  // namespace
