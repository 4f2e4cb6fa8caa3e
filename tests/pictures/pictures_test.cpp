// Every case of cases.txt rendered by panelhost matches its reference picture
// within a small tolerance (font and filter versions may move a few
// anti-aliased pixels; a moved needle, a lost label or a changed colour does
// not pass). A failing case leaves its picture in the build directory
// (pictures/NAME.png) to look at; tools/update_pictures.sh writes new
// references.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "panelhost/compare.h"
#include "run_command.h"

namespace {

namespace fs = std::filesystem;
namespace render = panelhost::render;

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

// A pixel differs when a channel (alpha included) is off by more than the
// library's default threshold; a picture matches when at most its default share
// of the pixels differ, and never more than kMostDiffering (a small needle
// turned elsewhere moves about a hundred pixels, on a gauge or on a whole
// panel). `panelhost render --expect` compares the same way.
constexpr std::size_t kMostDiffering = 48;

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

  ASSERT_TRUE(fs::exists(kDir / (c.name + ".png")))
      << "no reference picture " << c.name << ".png: run tools/update_pictures.sh " << c.name;
  const render::Picture expected = render::read_picture(kDir / (c.name + ".png"));
  const render::Picture actual = render::read_picture(actual_file);
  render::CompareLimits limits;
  limits.most_differing = kMostDiffering;
  const render::Comparison comparison = render::compare_pictures(actual, expected, limits);
  ASSERT_TRUE(comparison.same_size) << actual.width << "x" << actual.height << " against "
                                    << expected.width << "x" << expected.height;
  EXPECT_TRUE(comparison.matches) << comparison.differing << " of " << comparison.pixels
                                  << " pixels differ (worst channel " << comparison.worst_channel
                                  << ", at most " << comparison.allowed << " may); the picture is "
                                  << actual_file
                                  << "; if the change is meant, run tools/update_pictures.sh "
                                  << c.name;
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
