// render --expect: a picture test a gauge developer's CI runs without code. The
// comparison is the picture suite's (panelhost/compare.h); these tests run the
// command end to end: a match, a moved needle, --update, a bad reference, a
// picture of another size, and the figures' own checks.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "panelhost/compare.h"
#include "run_command.h"

namespace {

namespace fs = std::filesystem;
namespace render = panelhost::render;

paneltest::CommandResult panelhost(const std::string& args) {
  return paneltest::run_command(std::string(PANELHOST_EXE) + " " + args);
}

class Expect : public testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("panelhost_expect_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  std::string at(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
};

constexpr const char* kCompass90 = "render compass --var heading_magnetic=90 ";

TEST_F(Expect, MatchesItselfAndFailsOnAMovedNeedle) {
  const std::string ref = at("compass.png");
  auto r = panelhost(kCompass90 + std::string("--expect ") + ref + " --update");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("reference written"), std::string::npos) << r.out;
  ASSERT_TRUE(fs::exists(ref));

  r = panelhost(kCompass90 + std::string("--expect ") + ref);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("matches: 0 of 32400 pixels differ"), std::string::npos) << r.out;
  EXPECT_FALSE(fs::exists(at("compass.diff.png")));

  // The card turned by 20 degrees: many pixels differ.
  r = panelhost("render compass --var heading_magnetic=110 --expect " + ref);
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("DIFFERS"), std::string::npos) << r.out;
  ASSERT_TRUE(fs::exists(at("compass.diff.png")));
  ASSERT_TRUE(fs::exists(at("compass.actual.png")));
  const render::Picture diff = render::read_picture(at("compass.diff.png"));
  EXPECT_EQ(diff.width, 180);
  std::size_t red = 0;
  for (std::uint32_t p : diff.pixels) red += p == 0xFFFF0000u;
  EXPECT_GT(red, 500u);
  // The actual picture is the one a plain render writes.
  ASSERT_EQ(
      panelhost("render compass --var heading_magnetic=110 --out " + at("plain.png")).exit_code, 0);
  EXPECT_TRUE(render::compare_pictures(render::read_picture(at("compass.actual.png")),
                                       render::read_picture(at("plain.png")), {0, 0.0, {}})
                  .matches);

  // A generous tolerance lets the same difference pass, and the pictures of the
  // failure are cleared away.
  r = panelhost("render compass --var heading_magnetic=110 --tolerance 0.5 --expect " + ref);
  EXPECT_EQ(r.exit_code, 0) << r.out << r.err;
  EXPECT_FALSE(fs::exists(at("compass.diff.png")));
  EXPECT_FALSE(fs::exists(at("compass.actual.png")));
}

TEST_F(Expect, UpdateKeepsAMatchingReferenceAndRewritesAnother) {
  const std::string ref = at("ref.png");
  ASSERT_EQ(panelhost(kCompass90 + std::string("--expect ") + ref + " --update").exit_code, 0);
  const auto written = fs::last_write_time(ref);
  auto r = panelhost(kCompass90 + std::string("--expect ") + ref + " --update");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("reference kept"), std::string::npos) << r.out;
  EXPECT_EQ(fs::last_write_time(ref), written);
  r = panelhost("render compass --var heading_magnetic=200 --expect " + ref + " --update");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("reference written"), std::string::npos) << r.out;
  EXPECT_EQ(panelhost("render compass --var heading_magnetic=200 --expect " + ref).exit_code, 0);
}

TEST_F(Expect, APictureOfAnotherSizeDiffers) {
  const std::string ref = at("small.png");
  ASSERT_EQ(panelhost(kCompass90 + std::string("--expect ") + ref + " --update").exit_code, 0);
  const auto r = panelhost(kCompass90 + std::string("--scale 2 --expect ") + ref);
  EXPECT_EQ(r.exit_code, 1) << r.out << r.err;
  EXPECT_NE(r.out.find("the picture is 360x360, the reference 180x180"), std::string::npos)
      << r.out;
  const render::Picture diff = render::read_picture(at("small.diff.png"));
  EXPECT_EQ(diff.width, 360);
  EXPECT_EQ(diff.height, 360);
}

TEST_F(Expect, BadReferencesAndFiguresAreErrors) {
  std::ofstream(at("not_a.png")) << "not a picture";
  struct Case {
    std::string args;
    std::string message;
  };
  const Case cases[] = {
      {"--expect " + at("missing.png"), "missing.png"},
      {"--expect " + at("not_a.png"), "not_a.png"},
      {"--expect " + at("x.png") + " --tolerance 2", "bad --tolerance"},
      {"--expect " + at("x.png") + " --tolerance abc", "bad --tolerance"},
      {"--expect " + at("x.png") + " --threshold 256", "bad --threshold"},
      {"--out " + at("x.png") + " --update", "go with --expect"},
      {"", "--out FILE.png (or --expect REF.png) is required"},
  };
  for (const Case& c : cases) {
    const auto r = panelhost(kCompass90 + c.args);
    EXPECT_EQ(r.exit_code, 2) << c.args << ": " << r.out;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    EXPECT_TRUE(r.out.empty()) << c.args << ": " << r.out;
  }
  EXPECT_FALSE(fs::exists(at("missing.png")));
  EXPECT_FALSE(fs::exists(at("missing.diff.png")));
}

// The library's figures on small hand-made pictures: the channel threshold is
// strict (more than), alpha counts, and the tolerance is a share of the pixels.
TEST(ComparePictures, CountsPixelsOffByMoreThanTheThreshold) {
  render::Picture a{4, 1, {0xFF000000u, 0xFF000000u, 0xFF000000u, 0xFF000000u}};
  render::Picture b = a;
  b.pixels[1] = 0xFF000018u;  // blue off by 24: not more than the threshold
  b.pixels[2] = 0xFF001900u;  // green off by 25
  b.pixels[3] = 0x00000000u;  // transparent
  render::CompareLimits limits;
  limits.tolerance = 0.5;
  auto c = render::compare_pictures(a, b, limits);
  EXPECT_EQ(c.differing, 2u);
  EXPECT_EQ(c.worst_channel, 255);
  EXPECT_EQ(c.allowed, 2u);
  EXPECT_TRUE(c.matches);
  limits.most_differing = 1;
  EXPECT_FALSE(render::compare_pictures(a, b, limits).matches);
  limits = {};
  limits.tolerance = 0.25;
  EXPECT_FALSE(render::compare_pictures(a, b, limits).matches);
}

}  // namespace
