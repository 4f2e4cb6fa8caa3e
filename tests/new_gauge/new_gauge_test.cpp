// tools/new_gauge.sh end to end: in a copy of the parts of the tree a gauge
// needs (the top-level CMake files, cmake/, frame/, artwork/, host/ to
// configure, the default panel's files and the template; no other gauge), it
// makes a gauge, configures the tree and builds only that gauge (frame,
// artgen, the module), and the built panelhost renders, clicks and plays it.
// The tutorial's in-tree examples (docs/writing-a-gauge.md, blocks marked
// <!-- example: tree -->) run there as written. Bad names are refused before
// anything is written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "panelhost/compare.h"
#include "run_command.h"

namespace {

namespace fs = std::filesystem;
namespace render = panelhost::render;
using nlohmann::json;

const fs::path kSource = PANEL_SOURCE_DIR;

std::string read_text(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void copy_into(const fs::path& tree, const std::string& part) {
  fs::create_directories((tree / part).parent_path());
  fs::copy(kSource / part, tree / part, fs::copy_options::recursive);
}

// Runs a bash script in `dir` with the built panelhost first on PATH.
paneltest::CommandResult run_in(const fs::path& dir, const std::string& script) {
  const fs::path file = dir / ".script.sh";
  std::ofstream(file) << "set -euo pipefail\nexport PATH='" << PANEL_BINARY_DIR
                      << "/bin:'\"$PATH\"\n"
                      << "export CMAKE_BUILD_PARALLEL_LEVEL=2\n"
                      << script;
  return paneltest::run_command("cd '" + dir.string() + "' && bash '" + file.string() + "'");
}

// The script alone: bad names are refused with a message, and nothing is
// written.
TEST(NewGauge, RefusesBadNames) {
  const fs::path tree =
      fs::temp_directory_path() / ("new_gauge_names_" + std::to_string(::getpid()));
  fs::remove_all(tree);
  for (const char* part : {"tools/new_gauge.sh", "tools/gauge_template", "gauges/CMakeLists.txt",
                           "gauges/compass", "gauges/push_button", "panels/default/art.cpp"}) {
    copy_into(tree, part);
  }
  const std::string list = read_text(tree / "gauges/CMakeLists.txt");
  struct Case {
    std::string args;
    std::string message;
  };
  const Case cases[] = {
      {"9lives", "is not a gauge name"},
      {"my-gauge", "is not a gauge name"},
      {"'a b'", "is not a gauge name"},
      {"../outside", "is not a gauge name"},
      {"'x;y'", "is not a gauge name"},
      {"$'two\\nlines'", "is not a gauge name"},
      {"caf\xc3\xa9", "is not a gauge name"},
      {std::string(41, 'g'), "is not a gauge name"},
      {"compass", "gauges/compass already exists"},
      {"electrical", "a gauge module named 'electrical' exists already"},
      {"panel_default", "a gauge module named 'panel_default' exists already"},
      {"", "Usage: tools/new_gauge.sh NAME"},
      {"one two", "expected one NAME"},
      {"--bogus", "unknown option"},
  };
  for (const Case& c : cases) {
    const auto r = run_in(tree, "tools/new_gauge.sh " + c.args);
    EXPECT_EQ(r.exit_code, 2) << c.args << ": " << r.out;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
  }
  EXPECT_EQ(read_text(tree / "gauges/CMakeLists.txt"), list);
  std::size_t dirs = 0;
  for (const auto& e : fs::directory_iterator(tree / "gauges")) dirs += e.is_directory();
  EXPECT_EQ(dirs, 2u);
  EXPECT_FALSE(fs::exists(tree / "outside"));

  const auto help = run_in(tree, "tools/new_gauge.sh --help");
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("Usage: tools/new_gauge.sh NAME"), std::string::npos) << help.out;
  fs::remove_all(tree);
}

// A tree with one gauge made from the template, configured and built once:
// ctest runs every test in a process of its own, so the steps that use the
// build are the parts of one test.
class NewGaugeBuild : public testing::Test {
 protected:
  void SetUp() override {
    tree_ = fs::temp_directory_path() / ("new_gauge_tree_" + std::to_string(::getpid()));
    fs::remove_all(tree_);
    for (const char* part : {"CMakeLists.txt", "CMakePresets.json", "cmake", "frame", "artwork",
                             "host", "tools/new_gauge.sh", "tools/gauge_template"}) {
      copy_into(tree_, part);
    }
    for (const auto& e : fs::directory_iterator(kSource / "panels/default")) {
      if (e.path().extension() == ".cfg") {
        copy_into(tree_, "panels/default/" + e.path().filename().string());
      }
    }
    fs::create_directories(tree_ / "gauges");
    std::ofstream(tree_ / "gauges/CMakeLists.txt") << "# The gauges of this tree.\n";
    const auto r = run_in(tree_,
                          "tools/new_gauge.sh dial\n"
                          "cmake --preset default -DPANEL_BUILD_TESTS=OFF -DPANEL_BUILD_BENCH=OFF "
                          ">/dev/null\n"
                          "cmake --build build/default --target gauge_dial >/dev/null\n");
    ASSERT_EQ(r.exit_code, 0) << "making and building the gauge failed:\n" << r.out << r.err;
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(tree_);
  }

  // panelhost with the tree's modules found by name.
  paneltest::CommandResult panelhost(const std::string& args) const {
    return run_in(tree_, "export PANELHOST_MODULE_DIR=\"$PWD/build/default/modules\"\npanelhost " +
                             args + "\n");
  }

  void renders_and_its_needle_moves();
  void its_knob_sends_its_key_event();
  void the_tools_list_what_it_reads_and_sends();
  void plays_on_a_panel();
  void the_tutorial_runs_as_written();

  fs::path tree_;
};

TEST_F(NewGaugeBuild, BuildsRendersClicksPlaysAndTheTutorialRuns) {
  {
    SCOPED_TRACE("render");
    renders_and_its_needle_moves();
  }
  {
    SCOPED_TRACE("inspect with a click");
    its_knob_sends_its_key_event();
  }
  {
    SCOPED_TRACE("vars and events");
    the_tools_list_what_it_reads_and_sends();
  }
  {
    SCOPED_TRACE("play");
    plays_on_a_panel();
  }
  {
    SCOPED_TRACE("docs/writing-a-gauge.md");
    the_tutorial_runs_as_written();
  }
}

void NewGaugeBuild::renders_and_its_needle_moves() {
  ASSERT_TRUE(fs::exists(tree_ / "build/default/modules/dial.gau"));
  for (const char* speed : {"50", "300"}) {
    const auto r = panelhost(std::string("render dial --strict --var indicated_airspeed=") + speed +
                             " --out dial_" + speed + ".png");
    ASSERT_EQ(r.exit_code, 0) << r.err;
  }
  const render::Picture slow = render::read_picture(tree_ / "dial_50.png");
  const render::Picture fast = render::read_picture(tree_ / "dial_300.png");
  EXPECT_EQ(slow.width, 200);
  EXPECT_EQ(slow.height, 200);
  std::size_t opaque = 0;
  for (std::uint32_t p : slow.pixels) opaque += (p >> 24) == 0xFF;
  EXPECT_GT(opaque, slow.pixels.size() / 2) << "the dial is missing";
  const render::Comparison c = render::compare_pictures(fast, slow);
  EXPECT_FALSE(c.matches);
  EXPECT_GT(c.differing, 300u) << "the needle did not move";
}

void NewGaugeBuild::its_knob_sends_its_key_event() {
  const auto r =
      panelhost("inspect dial --var altimeter_setting_mb=1013 cycle click:183,183 cycle");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  const json j = json::parse(r.out);
  ASSERT_EQ(j["key_events"].size(), 1u) << r.out;
  EXPECT_EQ(j["key_events"][0]["name"], "altimeter_setting_inc");
  std::string readout;
  for (const auto& e : j["elements"]) {
    if (e["name"] == "baro_readout") readout = e["text"];
  }
  EXPECT_EQ(readout, "1014 mb");
}

// vars and events run the new module itself: the variable its needle reads
// and the key event its knob sends, though no dictionary entry names it.
void NewGaugeBuild::the_tools_list_what_it_reads_and_sends() {
  const auto vars = panelhost("vars dial");
  ASSERT_EQ(vars.exit_code, 0) << vars.err;
  EXPECT_NE(vars.out.find("indicated_airspeed"), std::string::npos) << vars.out;
  const auto events = panelhost("events dial");
  ASSERT_EQ(events.exit_code, 0) << events.err;
  EXPECT_NE(events.out.find("altimeter_setting_inc"), std::string::npos) << events.out;
}

void NewGaugeBuild::plays_on_a_panel() {
  std::ofstream(tree_ / "dial_panel.cfg") << "[Window00]\nsize_mm=220,220\nvisible=1\n"
                                             "gauge00=dial!dial, 10, 10\n";
  const auto r = panelhost("play flight --panel dial_panel.cfg --to 0.2 --out frames/");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  std::size_t frames = 0;
  for (const auto& e : fs::directory_iterator(tree_ / "frames"))
    frames += e.path().extension() == ".png";
  EXPECT_GE(frames, 2u);
}

// The tutorial's steps in the tree, in order, as one script.
void NewGaugeBuild::the_tutorial_runs_as_written() {
  std::ifstream in(kSource / "docs/writing-a-gauge.md");
  ASSERT_TRUE(in) << "no docs/writing-a-gauge.md";
  // The Windows block runs where the MinGW-w64 cross compiler is installed.
  const bool mingw = run_in(tree_, "command -v i686-w64-mingw32-g++ >/dev/null\n").exit_code == 0;
  std::string line, previous, script;
  bool inside = false, collecting = false;
  int blocks = 0;
  while (std::getline(in, line)) {
    if (inside) {
      if (line == "```") {
        inside = collecting = false;
      } else if (collecting) {
        script += line + "\n";
      }
    } else if (line.rfind("```", 0) == 0) {
      inside = true;
      collecting = previous == "<!-- example: tree -->" ||
                   (mingw && previous == "<!-- example: tree windows -->");
      blocks += collecting;
    }
    previous = line;
  }
  if (!mingw) std::printf("NOT RUN: the Windows block (no i686-w64-mingw32-g++)\n");
  ASSERT_GE(blocks, 3);
  const auto r = run_in(tree_, script);
  EXPECT_EQ(r.exit_code, 0) << script << "\n" << r.out << r.err;
}

}  // namespace
