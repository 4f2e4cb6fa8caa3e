// The simulator's view of the 32-bit build's dist/panel: one file per
// deliverable under its own name, identical to the built module, and a
// panel.cfg section whose every gauge line names such a file and the gauge
// that module really holds.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <regex>

#include "cross_builds.h"
#include "panelhost/module.h"

namespace {

namespace fs = std::filesystem;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(WindowsDist, HoldsEveryModuleUnderItsOwnFileNameAndPlacesEveryGauge) {
  const fs::path build = crosstest::mingw_dir(32);
  if (!fs::is_directory(build)) {
    GTEST_SKIP() << "no 32-bit Windows build at " << build << "; " << crosstest::rebuild_hint(32);
  }
  const fs::path panel = build / "dist" / "panel";
  const fs::path cfg = panel / "panel_gauges.cfg";
  ASSERT_TRUE(fs::is_regular_file(cfg)) << cfg << " is missing; " << crosstest::rebuild_hint(32);

  // gaugeNN=<file>!<gauge>, x, y, w, h
  std::map<std::string, std::string> placed;
  const std::string text = slurp(cfg);
  const std::regex line(
      R"(gauge(\d\d)=([A-Za-z0-9_]+)!([A-Za-z0-9_]+), *(\d+), *(\d+), *([1-9]\d*), *([1-9]\d*))");
  int expected_number = 0;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator();
       ++it) {
    EXPECT_EQ(std::stoi((*it)[1]), expected_number++) << "gauge lines are numbered in order";
    EXPECT_TRUE(placed.emplace((*it)[2], (*it)[3]).second) << "placed twice: " << (*it)[2];
  }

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
    EXPECT_EQ(placed[name], native->gauge().gauge_name);
  }
  EXPECT_EQ(placed.size(), names.size());
  std::size_t files = 0;
  for (const auto& e : fs::directory_iterator(panel)) files += e.path().extension() == ".gau";
  EXPECT_EQ(files, names.size()) << "stray modules in " << panel;
}

}  // namespace
