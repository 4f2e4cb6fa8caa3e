// The simulator's view of the 32-bit build's dist/panel: one file per
// deliverable under its own name, identical to the built module, the optional
// screens-power helper, and a panel.cfg section that lays the gauges out as
// the default panel does, every gauge line naming such a file and the gauge
// that module really holds, in a window of its own ident; the click sound; a
// README in Windows form; version resources.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>

#include "cross_builds.h"
#include "panelhost/module.h"
#include "panelhost/panel.h"
#include "pe_image.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

fs::path dist_panel() { return crosstest::mingw_dir(32) / "dist" / "panel"; }

bool have_dist() { return fs::is_regular_file(dist_panel() / "panel_gauges.cfg"); }

std::string skip_reason() {
  return "no dist in the 32-bit Windows build at " + crosstest::mingw_dir(32).string() + "; " +
         crosstest::rebuild_hint(32) + " --target dist";
}

constexpr const char* kHelper = "screens_power";

TEST(WindowsDist, HoldsEveryModuleUnderItsOwnFileNameAndPlacesEveryGauge) {
  if (!have_dist()) GTEST_SKIP() << skip_reason();
  const fs::path build = crosstest::mingw_dir(32);
  const fs::path panel = dist_panel();
  const fs::path cfg = panel / "panel_gauges.cfg";

  // gaugeNN=<file>!<gauge>, x, y, w, h
  struct Place {
    std::string gauge;
    int x, y, w, h;
  };
  std::map<std::string, Place> placed;
  const std::string text = slurp(cfg);
  const std::regex line(
      R"(gauge(\d\d)=([A-Za-z0-9_]+)!([A-Za-z0-9_]+), *(\d+), *(\d+), *([1-9]\d*), *([1-9]\d*))");
  int expected_number = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator();
       ++it) {
    const auto& m = *it;
    EXPECT_EQ(std::stoi(m[1]), expected_number++) << "gauge lines are numbered in order";
    EXPECT_TRUE(placed
                    .emplace(m[2], Place{m[3], std::stoi(m[4]), std::stoi(m[5]), std::stoi(m[6]),
                                         std::stoi(m[7])})
                    .second)
        << "placed twice: " << m[2];
  }

  // The fourteen instruments where the default panel has them, at the size it
  // gives them.
  const auto layout = panelhost::render::default_panel();
  const auto& window = layout.windows.at(0);
  EXPECT_NE(
      text.find("size_mm=" + std::to_string(window.width) + "," + std::to_string(window.height)),
      std::string::npos);
  const auto names = crosstest::deliverables();
  ASSERT_FALSE(names.empty());
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    const fs::path file = panel / (name + ".gau");
    ASSERT_TRUE(fs::is_regular_file(file)) << file << " is missing";
    EXPECT_TRUE(slurp(file) == slurp(build / "modules" / (name + ".gau")))
        << file << " is not the built module";
    auto native = panelhost::Module::load(crosstest::native_module_dir() / (name + ".gau"));
    ASSERT_TRUE(placed.count(name)) << "panel_gauges.cfg does not place " << name;
    const Place& p = placed[name];
    EXPECT_EQ(p.gauge, native->gauge().gauge_name);
    auto entry = std::find_if(window.gauges.begin(), window.gauges.end(),
                              [&](const auto& g) { return g.module == name; });
    ASSERT_NE(entry, window.gauges.end()) << "not on the default panel";
    EXPECT_EQ(p.x, entry->x);
    EXPECT_EQ(p.y, entry->y);
    panelhost::Host host;
    auto gauge = host.load(crosstest::native_module_dir() / (name + ".gau"));
    EXPECT_EQ(p.w, entry->width.value_or(gauge->width()));
    EXPECT_EQ(p.h, entry->height.value_or(gauge->height() * p.w / gauge->width()));
  }

  // The helper, outside the fourteen, with a gauge line of its own.
  const fs::path helper = panel / (std::string(kHelper) + ".gau");
  EXPECT_TRUE(fs::is_regular_file(helper)) << helper << " is missing";
  ASSERT_TRUE(placed.count(kHelper)) << "panel_gauges.cfg does not place " << kHelper;
  EXPECT_EQ(placed[kHelper].gauge, kHelper);
  EXPECT_EQ(placed.size(), names.size() + 1);

  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(panel)) files += e.path().extension() == ".gau";
  EXPECT_EQ(files, names.size() + 1) << "stray modules in " << panel;

  // The cockpit artwork the section names.
  EXPECT_NE(text.find("file=panel_background.bmp"), std::string::npos);
  const std::string bmp = slurp(panel / "panel_background.bmp");
  const auto background = panelhost::decode_bmp(
      std::span(reinterpret_cast<const std::uint8_t*>(bmp.data()), bmp.size()));
  EXPECT_EQ(background.width, window.width);
  EXPECT_EQ(background.height, window.height);

  // Merged into an aircraft's panel.cfg, the window must not claim the
  // aircraft's main panel.
  EXPECT_EQ(text.find("MAIN_PANEL"), std::string::npos);
  EXPECT_TRUE(std::regex_search(text, std::regex("\r\nident=[1-9][0-9]{4}\r\n")));

  // The click sound the radio panels and the position display play.
  const std::string wav = slurp(dist_panel().parent_path() / "sound" / "CLICK.WAV");
  ASSERT_GT(wav.size(), 44u);
  EXPECT_EQ(wav.substr(0, 4), "RIFF");
  EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
}

TEST(WindowsDist, ReadmeIsWindowsTextAndSaysWhatTheScreensNeed) {
  if (!have_dist()) GTEST_SKIP() << skip_reason();
  const std::string readme = slurp(dist_panel().parent_path() / "README.txt");
  ASSERT_FALSE(readme.empty());
  for (std::size_t i = 0; i < readme.size(); ++i) {
    if (readme[i] == '\n') {
      ASSERT_TRUE(i > 0 && readme[i - 1] == '\r') << "a bare line feed at byte " << i;
    }
  }
  EXPECT_TRUE(readme.ends_with("\r\n"));
  for (const char* needed : {"\\Aircraft\\", "\\panel\\", "screens_power.gau", "\"display\"", "440",
                             "panel_gauges.cfg", "64-bit", "ident", "[Window Titles]",
                             "sound\\CLICK.WAV", "TROUBLESHOOTING", "UNINSTALLING"}) {
    EXPECT_NE(readme.find(needed), std::string::npos) << "README.txt does not mention " << needed;
  }
  EXPECT_EQ(readme.find("/panel/"), std::string::npos) << "a path in Unix form";
}

// VS_FIXEDFILEINFO inside a VERSIONINFO resource: signature, then the
// structure version, then the file version as two 32-bit halves.
TEST(WindowsDist, EveryModuleCarriesTheProjectVersion) {
  if (!have_dist()) GTEST_SKIP() << skip_reason();
  constexpr std::uint32_t kVersionResource = 16;
  int major = 0, minor = 0, patch = 0;
  ASSERT_EQ(std::sscanf(PANEL_PROJECT_VERSION, "%d.%d.%d", &major, &minor, &patch), 3);
  auto names = crosstest::deliverables();
  names.push_back(kHelper);
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    pe::Image image(dist_panel() / (name + ".gau"));
    const auto versions = image.resources(kVersionResource);
    ASSERT_EQ(versions.size(), 1u) << "no version resource";
    const auto& bytes = versions.begin()->second;
    const std::uint8_t signature[] = {0xBD, 0x04, 0xEF, 0xFE};
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(signature), std::end(signature));
    ASSERT_NE(at, bytes.end()) << "no fixed file information";
    const std::size_t offset = static_cast<std::size_t>(at - bytes.begin());
    ASSERT_GE(bytes.size(), offset + 16);
    auto u32 = [&](std::size_t o) {
      return static_cast<std::uint32_t>(bytes[o] | bytes[o + 1] << 8 | bytes[o + 2] << 16 |
                                        bytes[o + 3] << 24);
    };
    EXPECT_EQ(u32(offset + 8), static_cast<std::uint32_t>(major << 16 | minor));
    EXPECT_EQ(u32(offset + 12), static_cast<std::uint32_t>(patch << 16));
  }
}

}  // namespace
