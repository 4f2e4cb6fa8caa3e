// The address QR code `serve` prints: what the terminal shows is the code the
// library made, and a real reader decodes it back to the address.
#include "panelhost/serve/qr.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "panelhost/render.h"

namespace {

namespace fs = std::filesystem;
using panelhost::serve::qr_modules;
using panelhost::serve::terminal_qr;

const std::string kUpper = "\u2580";
const std::string kLower = "\u2584";
const std::string kFull = "\u2588";

// The module grid drawn by terminal_qr, read back from its text: colour codes
// dropped, each character two modules high.
std::vector<std::vector<bool>> read_terminal(const std::string& text) {
  std::vector<std::vector<bool>> rows;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    std::string line = text.substr(at, end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    std::vector<bool> top;
    std::vector<bool> bottom;
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] == '\x1b') {
        i = line.find('m', i) + 1;
      } else if (line[i] == ' ') {
        top.push_back(false);
        bottom.push_back(false);
        ++i;
      } else {
        const std::string ch = line.substr(i, 3);
        EXPECT_TRUE(ch == kUpper || ch == kLower || ch == kFull) << "unexpected character";
        top.push_back(ch != kLower);
        bottom.push_back(ch != kUpper);
        i += 3;
      }
    }
    rows.push_back(top);
    rows.push_back(bottom);
  }
  return rows;
}

TEST(AddressQr, TerminalTextIsTheCodeInsideItsBorder) {
  const std::string url = "http://192.168.1.20:8080/?token=0123456789abcdef0123456789abcdef";
  const auto modules = qr_modules(url);
  ASSERT_FALSE(modules.empty());
  const std::size_t n = modules.size();
  const std::string text = terminal_qr(url);
  // Black on white whatever the terminal's colours, reset at each line's end.
  EXPECT_EQ(text.rfind("\x1b[30;47m", 0), 0U);
  EXPECT_NE(text.find("\x1b[0m\n"), std::string::npos);
  auto drawn = read_terminal(text);
  const std::size_t side = n + 8;
  ASSERT_GE(drawn.size(), side);
  drawn.resize(side);  // an odd side leaves one light row below
  for (std::size_t y = 0; y < side; ++y) {
    ASSERT_EQ(drawn[y].size(), side) << "row " << y;
    for (std::size_t x = 0; x < side; ++x) {
      const bool inside = x >= 4 && y >= 4 && x < n + 4 && y < n + 4;
      const bool want = inside && modules[y - 4][x - 4];
      ASSERT_EQ(drawn[y][x], want) << "module " << x << "," << y;
    }
  }
}

TEST(AddressQr, TooLongOrUnencodableGivesNothing) {
  EXPECT_TRUE(terminal_qr(std::string(8000, 'a')).empty());
  EXPECT_TRUE(terminal_qr(std::string("a\0b", 3)).empty());
  EXPECT_FALSE(terminal_qr("http://[fd00::1]:8080/").empty());
}

// zbarimg (zbar-tools) reads the code from a picture of it, as a camera would.
TEST(AddressQr, AReaderDecodesTheAddress) {
  const std::string url = "http://10.0.0.7:8080/?token=Ab-_.~0123456789xyzXYZ";
  const auto modules = qr_modules(url);
  ASSERT_FALSE(modules.empty());
  const int n = static_cast<int>(modules.size());
  constexpr int kPx = 6;
  panelhost::render::Canvas canvas((n + 8) * kPx, (n + 8) * kPx);
  canvas.fill(0xFFFFFF);
  for (int y = 0; y < n; ++y) {
    for (int x = 0; x < n; ++x) {
      if (modules[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]) {
        canvas.fill_rect((x + 4) * kPx, (y + 4) * kPx, kPx, kPx, 0x000000);
      }
    }
  }
  const fs::path file =
      fs::temp_directory_path() / ("panel_qr_" + std::to_string(::getpid()) + ".png");
  canvas.write_png(file);
  // Its messages (it may complain of a missing system bus) go to a file of
  // their own, shown when it fails; the decoded text alone to the pipe.
  const fs::path messages = fs::path(file).replace_extension(".log");
  const std::string command =
      "zbarimg --quiet --raw '" + file.string() + "' 2>'" + messages.string() + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  ASSERT_NE(pipe, nullptr);
  std::string out;
  std::array<char, 256> buf{};
  while (std::fgets(buf.data(), buf.size(), pipe.get()) != nullptr) out += buf.data();
  const int status = ::pclose(pipe.release());
  std::string said;
  if (std::FILE* f = std::fopen(messages.c_str(), "r")) {
    while (std::fgets(buf.data(), buf.size(), f) != nullptr) said += buf.data();
    std::fclose(f);
  }
  fs::remove(file);
  fs::remove(messages);
  ASSERT_EQ(status, 0) << "zbarimg (Debian package zbar-tools, installed by "
                          "tools/install_deps.sh) failed: "
                       << out << said;
  EXPECT_EQ(out, url + "\n");
}

}  // namespace
