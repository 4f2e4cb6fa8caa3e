// What a panel file may ask of the host: positions within bounds, files that
// end, modules by name only, pictures within the pixel limit, and the same
// module more than once.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

#include "panelhost/error.h"
#include "panelhost/host.h"
#include "panelhost/module.h"
#include "panelhost/panel.h"
#include "panelhost/quote.h"
#include "panelhost/render.h"
#include "run_command.h"

namespace {

namespace fs = std::filesystem;
using panelhost::HostError;
using panelhost::render::DrawOptions;
using panelhost::render::Panel;
using panelhost::render::parse_panel;
using panelhost::render::read_panel;

std::string error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const HostError& e) {
    return e.what();
  }
  return "";
}

class TempDir {
 public:
  TempDir() {
    path_ = fs::temp_directory_path() /
            ("panel_input_" + std::to_string(::getpid()) + "_" + std::to_string(counter_++));
    fs::remove_all(path_);
    fs::create_directories(path_);
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  fs::path write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ / name, std::ios::binary) << text;
    return path_ / name;
  }

 private:
  static inline int counter_ = 0;
  fs::path path_;
};

const std::string kWindow = "[Window00]\nsize_mm=300,200\n";

TEST(PanelInput, PositionsAreBoundedOnBothSidesWithoutOverflow) {
  struct Case {
    const char* x;
    const char* y;
    bool ok;
  } cases[] = {
      {"-2147483648", "0", false}, {"0", "-2147483648", false}, {"2147483647", "0", false},
      {"-65537", "0", false},      {"0", "65537", false},       {"-65536", "65536", true},
      {"65536", "-65536", true},
  };
  for (const auto& c : cases) {
    const std::string text = kWindow + "gauge00=compass!TARVELO, " + c.x + ", " + c.y + "\n";
    const std::string error = error_of([&] { parse_panel(text, "p.cfg"); });
    if (c.ok) {
      EXPECT_EQ(error, "") << c.x << "," << c.y;
    } else {
      EXPECT_NE(error.find("p.cfg:3: malformed gauge position"), std::string::npos)
          << c.x << "," << c.y << ": " << error;
    }
  }
  // The farthest position allowed, drawn at twice the size: every coordinate
  // stays representable (UBSan checks the conversions in the sanitizer run).
  panelhost::Host host;
  Panel panel(host, parse_panel(kWindow + "gauge00=compass!TARVELO, -65536, 65536\n", "p.cfg"));
  panel.cycle();
  EXPECT_EQ(panel.render(DrawOptions{}, 2).width(), 600);
  EXPECT_FALSE(panel.click(0, 0, panelhost::Click::Left));
}

TEST(PanelInput, OnlyRegularFilesOfBoundedSizeAreRead) {
  TempDir dir;
  const fs::path fifo = dir.path() / "fifo.cfg";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const fs::path big = dir.write("big.cfg", kWindow + std::string(5u << 20, ' ') + "\n");
  struct Case {
    fs::path file;
    const char* why;
  } cases[] = {
      {"/dev/zero", "not a regular file"},
      {fifo, "not a regular file"},
      {big, "larger than 4194304 bytes"},
      {dir.path() / "missing.cfg", "No such file"},
  };
  for (const auto& c : cases) {
    const auto start = std::chrono::steady_clock::now();
    const std::string error = error_of([&] { read_panel(c.file); });
    EXPECT_TRUE(error.starts_with("cannot read panel file '" + c.file.string() + "'")) << error;
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
    // Refused before any reading: no waiting on a writer, no filling memory.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << c.file;
  }
  // A window background named by the panel file is held to the same rule.
  fs::create_symlink("/dev/zero", dir.path() / "zero.bmp");
  const fs::path with_background = dir.write("zero.cfg", kWindow + "file=zero.bmp\n");
  panelhost::Host host;
  const std::string error = error_of([&] { Panel(host, read_panel(with_background)); });
  EXPECT_NE(error.find("cannot read the window background"), std::string::npos) << error;
  EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
  // A directory means the panel.cfg inside it; a regular file reads as before.
  dir.write("panel.cfg", kWindow + "gauge00=compass!TARVELO, 1, 2\n");
  EXPECT_EQ(read_panel(dir.path()).windows.at(0).gauges.at(0).module, "compass");
}

TEST(PanelInput, PanelFilesNameModulesNotPaths) {
  const fs::path real = fs::absolute(panelhost::resolve_module("compass"));
  for (const std::string& module :
       {real.string(), real.parent_path().string() + "/./compass", std::string("../compass"),
        std::string("modules/compass"), std::string("..\\compass"), std::string("C:compass"),
        std::string(".compass"), std::string("a..b")}) {
    const std::string text = kWindow + "gauge00=" + module + "!TARVELO, 1, 2\n";
    const std::string error = error_of([&] { parse_panel(text, "p.cfg"); });
    EXPECT_TRUE(
        error.starts_with("p.cfg:3: module " + panelhost::quote(module) + " is not a module name"))
        << error;
  }
  // Configurations made in code are held to the same rule when set up.
  auto config = parse_panel(kWindow + "gauge00=compass!TARVELO, 1, 2\n", "p.cfg");
  config.windows[0].gauges[0].module = real.string();
  panelhost::Host host;
  EXPECT_NE(error_of([&] { Panel(host, config); }).find("not a module name"), std::string::npos);
}

TEST(PanelInput, ModulesAreFoundNextToThePanelFileFirstThenInTheHostsFolders) {
  TempDir dir;
  // A module of the panel's own, under a name the host does not have.
  fs::copy_file(panelhost::resolve_module("compass"), dir.path() / "own_compass.gau");
  const fs::path file = dir.write("panel.cfg", kWindow +
                                                   "gauge00=own_compass!TARVELO, 1, 2\n"
                                                   "gauge01=stall_warning!TARVELO, 150, 2\n");
  panelhost::Host host;
  Panel panel(host, read_panel(file));
  ASSERT_EQ(panel.size(), 2u);
  EXPECT_EQ(fs::absolute(panel.gauge(0).module().path()),
            fs::absolute(dir.path() / "own_compass.gau"));
  EXPECT_EQ(fs::absolute(panel.gauge(1).module().path()),
            fs::absolute(panelhost::resolve_module("stall_warning")));
  // The built-in panel has no folder of its own: the host's folders only.
  const std::string error = error_of(
      [&] { Panel(host, parse_panel(kWindow + "gauge00=own_compass!TARVELO, 1, 2\n", "p.cfg")); });
  EXPECT_TRUE(error.starts_with("p.cfg:3: unknown module 'own_compass'")) << error;
}

// Both radio panels of one kind show their readouts: the module's string
// records point at the buffers of the gauge whose code runs.
TEST(PanelInput, TheSameModuleTwiceDrawsBothCopies) {
  panelhost::Host host;
  Panel panel(host, parse_panel("[Window00]\nsize_mm=600,240\n"
                                "gauge00=radio_1!TARVELO, 10, 10\n"
                                "gauge01=radio_1!TARVELO, 300, 10\n",
                                "p.cfg"));
  host.set_named("display", 1);
  panel.cycle();
  const auto& first = panel.gauge(0).elements();
  const auto& second = panel.gauge(1).elements();
  ASSERT_EQ(first.size(), second.size());
  int texts = 0;
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (first[i].kind != panelhost::ElementKind::String) continue;
    EXPECT_STREQ(first[i].text.data(), second[i].text.data()) << "element " << i;
    texts += first[i].text[0] != '\0';
  }
  EXPECT_GT(texts, 0) << "the first copy drew no readouts";
  // Same pixels in both places.
  const auto picture = panel.render(DrawOptions{});
  const int w = panel.gauge(0).width();
  const int h = panel.gauge(0).height();
  int differing = 0;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x)
      differing += picture.pixel(10 + x, 10 + y) != picture.pixel(300 + x, 10 + y);
  }
  EXPECT_EQ(differing, 0);
  // A copy that goes leaves the other one drawing.
  auto extra = host.load(panelhost::resolve_module("radio_1"));
  extra.reset();
  panel.cycle();
  texts = 0;
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (first[i].kind != panelhost::ElementKind::String) continue;
    EXPECT_STREQ(first[i].text.data(), second[i].text.data());
    texts += first[i].text[0] != '\0';
  }
  EXPECT_GT(texts, 0);
}

TEST(PanelInput, PicturesBeyondTheLimitAreRefusedBeforeAnyDrawing) {
  panelhost::Host host;
  Panel big(host, parse_panel("[Window00]\nsize_mm=16384,16384\n"
                              "gauge00=compass!TARVELO, 1, 2\n",
                              "p.cfg"));
  big.cycle();
  const std::string error = error_of([&] { big.render(DrawOptions{}); });
  EXPECT_EQ(error,
            "picture size 16384 x 16384 is more than the limit of 64 megapixels (67108864 pixels)");
  // The default panel at a scale that keeps each side within 16384 pixels but
  // the whole beyond the limit.
  Panel panel(host, panelhost::render::default_panel());
  const double scale = std::min(16383.0 / std::max(panel.width(), panel.height()),
                                std::sqrt(2.0 * panelhost::render::MAX_PICTURE_PIXELS /
                                          (double(panel.width()) * panel.height())));
  EXPECT_NE(error_of([&] { panel.render(DrawOptions{}, scale); }).find("limit of 64 megapixels"),
            std::string::npos)
      << scale;
  EXPECT_EQ(error_of([&] { panelhost::render::Canvas(8192, 8193); }),
            "picture size 8192 x 8193 is more than the limit of 64 megapixels (67108864 pixels)");
}

}  // namespace
