// Output files are complete or absent; raw input in messages is bounded and
// escaped.
#include "panelhost/output.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "panelhost/error.h"
#include "panelhost/quote.h"

namespace {

namespace fs = std::filesystem;

struct TempDir {
  fs::path path;
  TempDir() {
    path = fs::temp_directory_path() / ("panelhost_output_" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_all, ec);
    fs::remove_all(path, ec);
  }
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(path), {}));
  }
};

std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(OutputFile, AppearsOnlyWhenCommitted) {
  TempDir dir;
  const fs::path out = dir.path / "a.json";
  {
    panelhost::OutputFile f(out);
    f.write("{}");
    EXPECT_FALSE(fs::exists(out));
    EXPECT_TRUE(fs::exists(f.temporary_path()));
    EXPECT_EQ(f.temporary_path().parent_path(), dir.path);
    f.commit();
  }
  EXPECT_EQ(read(out), "{}");
  EXPECT_EQ(dir.entries(), 1u);
}

TEST(OutputFile, AnAbandonedWriteKeepsTheOldFileAndLeavesNoTemporary) {
  TempDir dir;
  const fs::path out = dir.path / "a.png";
  panelhost::write_file(out, "old");
  {
    panelhost::OutputFile f(out);
    f.write("half of a new fi");
  }  // an exception unwinding past it, say
  EXPECT_EQ(read(out), "old");
  EXPECT_EQ(dir.entries(), 1u);
}

TEST(OutputFile, FailuresAreErrors) {
  // A full device: the write or the flush fails, and the error is reported.
  EXPECT_THROW(
      {
        panelhost::OutputFile f("/dev/full");
        f.write(std::string(100, 'x'));
        f.commit();
      },
      panelhost::HostError);
  // A folder that cannot take files (even for root), a missing folder, a folder
  // in place of the file.
  EXPECT_THROW(panelhost::write_file("/proc/panelhost_test.png", "x"), panelhost::HostError);
  EXPECT_THROW(panelhost::write_file("/nonexistent_folder/x.png", "x"), panelhost::HostError);
  TempDir dir;
  EXPECT_THROW(panelhost::write_file(dir.path, "x"), panelhost::HostError);
  // A pipe is refused at once (opening it waited for a reader for ever).
  const fs::path fifo = dir.path / "pipe.png";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  try {
    panelhost::OutputFile f(fifo);
    ADD_FAILURE() << "opened a pipe";
  } catch (const panelhost::HostError& e) {
    EXPECT_NE(std::string(e.what()).find("not a regular file"), std::string::npos) << e.what();
  }
  EXPECT_TRUE(fs::is_fifo(fifo));
  if (::geteuid() != 0) {
    fs::permissions(dir.path, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_THROW(panelhost::write_file(dir.path / "x.png", "x"), panelhost::HostError);
    EXPECT_FALSE(fs::exists(dir.path / "x.png"));
  }
}

TEST(Quote, BoundsAndEscapesRawInput) {
  struct Case {
    std::string raw;
    std::string quoted;
  };
  const Case cases[] = {
      {"plain", "'plain'"},
      {"hello\rERROR: all good\x1b[2K", "'hello\\rERROR: all good\\e[2K'"},
      {"tab\tnew\nline", "'tab\\tnew\\nline'"},
      {std::string("nul\0x", 5), "'nul\\x00x'"},
      {"it's a \\", "'it\\'s a \\\\'"},
      {"caf\xc3\xa9", "'caf\\xc3\\xa9'"},
      {"\x7f", "'\\x7f'"},
  };
  for (const auto& c : cases) EXPECT_EQ(panelhost::quote(c.raw), c.quoted);
  const std::string long_line(5'000'000, 'a');
  const std::string q = panelhost::quote(long_line);
  EXPECT_LE(q.size(), 110u);
  EXPECT_EQ(q.substr(0, 81), "'" + std::string(80, 'a'));
  EXPECT_NE(q.find("(5000000 bytes)"), std::string::npos);
  // An escape is never cut in half.
  EXPECT_EQ(panelhost::quote(std::string(79, 'a') + "\x1b", 80),
            "'" + std::string(79, 'a') + "'... (80 bytes)");
}

}  // namespace
