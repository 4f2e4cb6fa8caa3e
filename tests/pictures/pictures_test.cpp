// Every case of cases.txt rendered by panelhost matches its reference picture
// within a small tolerance (font and filter versions may move a few
// anti-aliased pixels; a moved needle, a lost label or a changed colour does
// not pass). A failing case leaves its picture in the build directory
// (pictures/NAME.png) to look at; tools/update_pictures.sh writes new
// references.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "run_command.h"

namespace {

namespace fs = std::filesystem;

const fs::path kDir = fs::path(PANEL_SOURCE_DIR) / "tests" / "pictures";

struct Case {
  std::string name;
  std::vector<std::string> args;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// The lines of cases.txt, @NAME expanded to the words of NAME.args.
std::vector<Case> read_cases() {
  std::vector<Case> cases;
  std::ifstream in(kDir / "cases.txt");
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> words = words_of(line);
    if (words.empty() || words[0][0] == '#') continue;
    Case c{words[0], {}};
    for (std::size_t i = 1; i < words.size(); ++i) {
      if (words[i][0] != '@') {
        c.args.push_back(words[i]);
        continue;
      }
      std::ifstream args(kDir / (words[i].substr(1) + ".args"));
      for (std::string l; std::getline(args, l);) {
        for (const std::string& w : words_of(l.substr(0, l.find('#')))) c.args.push_back(w);
      }
    }
    cases.push_back(std::move(c));
  }
  return cases;
}

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // premultiplied ARGB
};

bool load_png(const fs::path& file, Picture& out) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(file.c_str());
  const bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
  if (ok) {
    cairo_surface_flush(s);
    out.width = cairo_image_surface_get_width(s);
    out.height = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    out.pixels.resize(static_cast<std::size_t>(out.width) * out.height);
    for (int y = 0; y < out.height; ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::ptrdiff_t{y} * stride);
      std::copy(row, row + out.width, out.pixels.begin() + std::ptrdiff_t{y} * out.width);
    }
  }
  cairo_surface_destroy(s);
  return ok;
}

// A pixel differs when a channel (alpha included) is off by more than this.
constexpr int kChannelTolerance = 24;
// A picture matches when at most this share of its pixels differ, and never
// more than kMostDiffering (a small needle turned elsewhere moves about a
// hundred pixels, on a gauge or on a whole panel).
constexpr double kDifferingShare = 0.0005;
constexpr double kMostDiffering = 48;

int channel_difference(std::uint32_t a, std::uint32_t b) {
  int worst = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    worst = std::max(worst, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                     static_cast<int>((b >> shift) & 0xFF)));
  }
  return worst;
}

// Quotes a word for the shell.
std::string quoted(const std::string& word) {
  std::string out = "'";
  for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

class Pictures : public testing::TestWithParam<Case> {};

TEST_P(Pictures, MatchTheirReference) {
  const Case& c = GetParam();
  const fs::path out_dir = fs::path(PANEL_BINARY_DIR) / "pictures";
  fs::create_directories(out_dir);
  const fs::path actual_file = out_dir / (c.name + ".png");
  std::string command =
      "cd " + quoted(PANEL_SOURCE_DIR) + " && " + quoted(PANELHOST_EXE) + " render";
  for (const std::string& a : c.args) command += " " + quoted(a);
  command += " --out " + quoted(actual_file.string());
  const auto result = paneltest::run_command(command);
  ASSERT_EQ(result.exit_code, 0) << command << "\n" << result.err;

  Picture expected, actual;
  ASSERT_TRUE(load_png(kDir / (c.name + ".png"), expected))
      << "no reference picture " << c.name << ".png: run tools/update_pictures.sh " << c.name;
  ASSERT_TRUE(load_png(actual_file, actual));
  ASSERT_EQ(actual.width, expected.width);
  ASSERT_EQ(actual.height, expected.height);
  std::size_t differing = 0;
  int worst = 0;
  for (std::size_t i = 0; i < actual.pixels.size(); ++i) {
    const int d = channel_difference(actual.pixels[i], expected.pixels[i]);
    worst = std::max(worst, d);
    if (d > kChannelTolerance) ++differing;
  }
  const double allowed =
      std::min(kMostDiffering, kDifferingShare * static_cast<double>(actual.pixels.size()));
  EXPECT_LE(static_cast<double>(differing), allowed)
      << differing << " of " << actual.pixels.size() << " pixels differ (worst channel " << worst
      << "); the picture is " << actual_file
      << "; if the change is meant, run tools/update_pictures.sh " << c.name;
}

INSTANTIATE_TEST_SUITE_P(Cases, Pictures, testing::ValuesIn(read_cases()),
                         [](const testing::TestParamInfo<Case>& info) { return info.param.name; });

// The case list itself: names are unique and usable as file names.
TEST(PictureCases, AreNamedOnceEach) {
  const std::vector<Case> cases = read_cases();
  ASSERT_FALSE(cases.empty());
  std::vector<std::string> names;
  for (const Case& c : cases) {
    EXPECT_TRUE(std::all_of(c.name.begin(), c.name.end(), [](char ch) {
      return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_';
    })) << c.name;
    names.push_back(c.name);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

}  // namespace
