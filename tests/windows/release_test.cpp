// The release archives of tools/release.sh, unpacked as their users unpack
// them: the Windows zip holds exactly the files its SHA256SUMS.txt lists, with
// the right checksums; every module is a 32-bit DLL with the two exports and
// the project's version; the texts are Windows text; the window section names
// only files that ship. The Linux tarball runs where it is unpacked.
//
// The archives are looked for in $PANEL_RELEASE_DIR, else in dist/ of the
// sources. Without PANEL_RELEASE_DIR a missing archive skips the tests (no
// release made here); with it (tools/run_tests.sh sets it after making the
// release) a missing archive fails them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>

#include "cross_builds.h"
#include "pe_image.h"
#include "run_command.h"

namespace {

namespace fs = std::filesystem;

const std::string kName = std::string("regional-jet-panel-") + PANEL_PROJECT_VERSION;

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string quoted(const fs::path& p) {
  std::string out = "'";
  for (char c : p.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

fs::path release_dir() {
  return crosstest::env_or("PANEL_RELEASE_DIR", fs::path(PANEL_SOURCE_DIR) / "dist");
}

// An archive unpacked into a folder of its own, removed again at the end.
class Release : public ::testing::Test {
 protected:
  // Unpacks `archive` (in the release folder); empty when the test should stop.
  fs::path unpack(const std::string& archive) {
    const fs::path file = release_dir() / archive;
    if (!fs::is_regular_file(file)) {
      const char* required = std::getenv("PANEL_RELEASE_DIR");
      if (required != nullptr && *required != '\0') {
        ADD_FAILURE() << file << " is missing: tools/release.sh makes it";
      } else {
        skipped_ = "no release at " + file.string() + "; tools/release.sh makes it";
      }
      return {};
    }
    folder_ = fs::temp_directory_path() /
              ("release_test_" + std::to_string(::getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    const auto r =
        paneltest::run_command("cd " + quoted(folder_) + " && " + quoted(PANEL_CMAKE_COMMAND) +
                               " -E tar xf " + quoted(file));
    EXPECT_EQ(r.exit_code, 0) << "unpacking " << file << ": " << r.err;
    return r.exit_code == 0 ? folder_ : fs::path();
  }
  void TearDown() override {
    if (!folder_.empty()) fs::remove_all(folder_);
  }
  std::string skipped_;
  fs::path folder_;
};

#define UNPACK_OR_STOP(var, archive)                 \
  const fs::path var = unpack(archive);              \
  if (var.empty()) {                                 \
    if (!skipped_.empty()) GTEST_SKIP() << skipped_; \
    return;                                          \
  }

// Every regular file under `top`, as a path relative to it with '/'.
std::set<std::string> files_under(const fs::path& top) {
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(top)) {
    if (e.is_regular_file()) out.insert(fs::relative(e.path(), top).generic_string());
  }
  return out;
}

std::set<std::string> shipped_modules() {
  std::set<std::string> out;
  for (const auto& d : crosstest::deliverables()) out.insert(d);
  out.insert("screens_power");
  return out;
}

TEST_F(Release, ZipHoldsExactlyTheListedFilesWithTheirChecksums) {
  UNPACK_OR_STOP(unpacked, kName + "-win32.zip");
  // One folder, named for the version.
  std::set<std::string> top;
  for (const auto& e : fs::directory_iterator(unpacked)) top.insert(e.path().filename().string());
  ASSERT_EQ(top, std::set<std::string>{kName});
  const fs::path root = unpacked / kName;

  std::set<std::string> expected = {"README.txt", "SHA256SUMS.txt", "panel/panel_background.bmp",
                                    "panel/panel_gauges.cfg", "sound/CLICK.WAV"};
  ASSERT_GE(crosstest::deliverables().size(), 14u);
  for (const auto& m : shipped_modules()) expected.insert("panel/" + m + ".gau");
  EXPECT_EQ(files_under(root), expected);

  // sha256sum's lines: 64 hex digits, two spaces, the path.
  const std::string sums = slurp(root / "SHA256SUMS.txt");
  const std::regex line(R"(([0-9a-f]{64})  ([^\r\n]+)\n)");
  std::map<std::string, std::string> listed;
  std::size_t covered = 0;
  for (auto it = std::sregex_iterator(sums.begin(), sums.end(), line); it != std::sregex_iterator();
       ++it) {
    EXPECT_EQ(it->position(), static_cast<std::ptrdiff_t>(covered))
        << "a line sha256sum cannot read";
    covered = static_cast<std::size_t>(it->position() + it->length());
    EXPECT_TRUE(listed.emplace((*it)[2].str(), (*it)[1].str()).second)
        << "listed twice: " << (*it)[2];
  }
  EXPECT_EQ(covered, sums.size()) << "a line sha256sum cannot read at the end";
  std::set<std::string> want = expected;
  want.erase("SHA256SUMS.txt");
  std::set<std::string> names;
  for (const auto& [name, sum] : listed) names.insert(name);
  EXPECT_EQ(names, want);

  // Each checksum, computed again by another program than the one that wrote
  // the list.
  for (const auto& [name, sum] : listed) {
    if (!fs::is_regular_file(root / name)) continue;
    const auto r = paneltest::run_command(quoted(PANEL_CMAKE_COMMAND) + " -E sha256sum " +
                                          quoted(root / name));
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, 64), sum) << name;
  }
}

TEST_F(Release, EveryModuleIsAThirtyTwoBitDllWithItsExportsAndTheVersion) {
  UNPACK_OR_STOP(unpacked, kName + "-win32.zip");
  int major = 0, minor = 0, patch = 0;
  ASSERT_EQ(std::sscanf(PANEL_PROJECT_VERSION, "%d.%d.%d", &major, &minor, &patch), 3);
  for (const auto& m : shipped_modules()) {
    SCOPED_TRACE(m);
    const fs::path file = unpacked / kName / "panel" / (m + ".gau");
    ASSERT_TRUE(fs::is_regular_file(file));
    pe::Image image(file);
    EXPECT_EQ(image.machine(), pe::MACHINE_I386);
    EXPECT_FALSE(image.is_64bit());
    EXPECT_TRUE(image.characteristics() & pe::FILE_DLL);
    std::set<std::string> exports;
    for (const auto& [name, address] : image.exports()) exports.insert(name);
    EXPECT_EQ(exports, (std::set<std::string>{"ImportTable", "Linkage"}));

    // VS_FIXEDFILEINFO: signature, structure version, file version (two
    // 32-bit halves), product version.
    const auto versions = image.resources(16);
    ASSERT_EQ(versions.size(), 1u) << "no version resource";
    const auto& bytes = versions.begin()->second;
    const std::uint8_t signature[] = {0xBD, 0x04, 0xEF, 0xFE};
    const auto at =
        std::search(bytes.begin(), bytes.end(), std::begin(signature), std::end(signature));
    ASSERT_NE(at, bytes.end()) << "no fixed file information";
    const auto offset = static_cast<std::size_t>(at - bytes.begin());
    ASSERT_GE(bytes.size(), offset + 24);
    auto u32 = [&](std::size_t o) {
      return static_cast<std::uint32_t>(bytes[o] | bytes[o + 1] << 8 | bytes[o + 2] << 16 |
                                        bytes[o + 3] << 24);
    };
    const auto high = static_cast<std::uint32_t>(major << 16 | minor);
    const auto low = static_cast<std::uint32_t>(patch << 16);
    EXPECT_EQ(u32(offset + 8), high);
    EXPECT_EQ(u32(offset + 12), low);
    EXPECT_EQ(u32(offset + 16), high) << "product version";
    EXPECT_EQ(u32(offset + 20), low) << "product version";
  }
}

TEST_F(Release, TextsAreWindowsTextAndTheWindowNamesOnlyShippedFiles) {
  UNPACK_OR_STOP(unpacked, kName + "-win32.zip");
  const fs::path root = unpacked / kName;
  for (const char* text : {"README.txt", "panel/panel_gauges.cfg"}) {
    SCOPED_TRACE(text);
    const std::string s = slurp(root / text);
    ASSERT_FALSE(s.empty());
    EXPECT_TRUE(s.ends_with("\r\n"));
    for (std::size_t i = 0; i < s.size(); ++i) {
      if (s[i] == '\n') {
        ASSERT_TRUE(i > 0 && s[i - 1] == '\r') << "a bare line feed at byte " << i;
      }
    }
  }
  const std::string readme = slurp(root / "README.txt");
  EXPECT_NE(readme.find(PANEL_PROJECT_VERSION), std::string::npos);
  EXPECT_EQ(readme.find("/panel/"), std::string::npos) << "a path in Unix form";

  const std::string cfg = slurp(root / "panel" / "panel_gauges.cfg");
  const std::regex gauge(R"(\ngauge\d\d=([A-Za-z0-9_]+)!)");
  std::set<std::string> named;
  for (auto it = std::sregex_iterator(cfg.begin(), cfg.end(), gauge); it != std::sregex_iterator();
       ++it) {
    named.insert((*it)[1].str());
    EXPECT_TRUE(fs::is_regular_file(root / "panel" / ((*it)[1].str() + ".gau"))) << (*it)[1];
  }
  EXPECT_EQ(named, shipped_modules());
  std::smatch background;
  ASSERT_TRUE(std::regex_search(cfg, background, std::regex(R"(\nfile=([^\r\n]+)\r\n)")));
  EXPECT_TRUE(fs::is_regular_file(root / "panel" / background[1].str())) << background[1];
  EXPECT_NE(cfg.find(PANEL_PROJECT_VERSION), std::string::npos);
}

TEST_F(Release, LinuxTarballRunsWhereItIsUnpacked) {
  UNPACK_OR_STOP(unpacked, kName + "-linux-x86_64.tar.gz");
  const fs::path root = unpacked / (kName + "-linux-x86_64");
  for (const char* doc : {"README.md", "docs/architecture.md", "docs/windows.md"}) {
    EXPECT_TRUE(fs::is_regular_file(root / doc)) << doc;
  }
  for (const auto& m : shipped_modules()) {
    EXPECT_TRUE(fs::is_regular_file(root / "modules" / (m + ".gau"))) << m;
  }
  const std::string panelhost = quoted(root / "bin" / "panelhost");
  auto r = paneltest::run_command(panelhost + " --version");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.out, std::string("panelhost ") + PANEL_PROJECT_VERSION + "\n");
  // The modules are found next to the program, with no setting of the build's.
  r = paneltest::run_command("env -u PANELHOST_MODULE_DIR " + panelhost +
                             " inspect compass --var heading_magnetic=90");
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("\"module\""), std::string::npos) << r.out;
  r = paneltest::run_command("env -u PANELHOST_MODULE_DIR " + panelhost + " render --panel --out " +
                             quoted(unpacked / "panel.png"));
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_TRUE(fs::is_regular_file(unpacked / "panel.png"));
}

}  // namespace
