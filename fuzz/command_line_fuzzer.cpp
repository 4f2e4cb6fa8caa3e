// panelhost's command line under any bytes: the words (split at NUL bytes)
// go to panelhost's own main, with the commands that take their input from
// the command line (inspect, render, vars, events), in a scratch folder with
// standard output and standard error caught. Each run either fails before any
// output (exit 2, nothing on stdout, no file left behind, one line on stderr
// with no control bytes) or succeeds with whole output: JSON that parses, a
// table, a help text, or a PNG that is complete and whose path is printed.
// Every word also goes through the step and assignment parsers on its own:
// they accept it or throw HostError, nothing else.
#include <fcntl.h>
#include <sanitizer/common_interface_defs.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "commands.h"
#include "fuzz_support.h"
#include "panelhost/error.h"
#include "panelhost/panel.h"
#include "panelhost/scenario.h"

int panelhost_main(int argc, char** argv);

namespace {

namespace fs = std::filesystem;

int g_out = -1;                                  // memfd standing in for stdout
int g_err = -1;                                  // memfd standing in for stderr during a run
int g_stderr = -1;                               // the real stderr
fs::path g_dir;                                  // scratch folder, the working directory
std::set<std::string> g_seeded;                  // what is there from the start
std::map<std::string, std::string> g_originals;  // and what its files hold
bool g_verbose = false;                          // CLI_FUZZ_VERBOSE=1: each run's outcome on stderr

std::string read_all(const fs::path& p) {
  std::string bytes;
  FILE* f = std::fopen(p.c_str(), "rb");
  if (f == nullptr) return bytes;
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
  std::fclose(f);
  return bytes;
}

void write_all(const fs::path& p, std::string_view bytes) {
  FILE* f = std::fopen(p.c_str(), "wb");
  if (f == nullptr) std::abort();
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

[[noreturn]] void fail(const char* what, const std::vector<std::string>& args,
                       const std::string& out = {}, const std::string& err = {}) {
  std::string line = "INVARIANT BROKEN: ";
  line += what;
  line += "\nargs:";
  for (const auto& a : args) line += " [" + a + "]";
  line += "\nstdout (" + std::to_string(out.size()) + " bytes): " + out.substr(0, 300);
  line += "\nstderr: " + err.substr(0, 300) + "\n";
  (void)!write(g_stderr, line.data(), line.size());
  std::abort();
}

std::string take(int fd) {
  std::string s;
  lseek(fd, 0, SEEK_SET);
  char buf[65536];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) s.append(buf, static_cast<std::size_t>(n));
  (void)!ftruncate(fd, 0);
  lseek(fd, 0, SEEK_SET);
  return s;
}

bool json_parses(std::string_view text) {
  return !nlohmann::json::parse(text, nullptr, false).is_discarded();
}

// A PNG from its signature to its end chunk.
bool whole_png(const fs::path& p) {
  const std::string bytes = read_all(p);
  static const char kSig[] = "\x89PNG\r\n\x1a\n";
  static const char kEnd[] = "IEND\xae\x42\x60\x82";
  return bytes.size() > 20 && bytes.compare(0, 8, kSig, 8) == 0 &&
         bytes.compare(bytes.size() - 8, 8, kEnd, 8) == 0;
}

// What a successful run printed is whole: every line JSON that parses where
// it is JSON (one object, one array, or one per line under --trace), else text
// that ends its last line.
void check_output(const std::string& out, const std::vector<std::string>& args,
                  const std::string& err) {
  if (out.empty() || out.back() != '\n') fail("output that does not end its line", args, out, err);
  if (out.find('\0') != std::string::npos) fail("a NUL byte in the output", args, out, err);
  if (out.front() == '{' || out.front() == '[') {
    if (json_parses(out)) return;
    std::size_t start = 0;
    while (start < out.size()) {
      const std::size_t end = out.find('\n', start);
      if (!json_parses(std::string_view(out).substr(start, end - start))) {
        fail("JSON output that does not parse", args, out, err);
      }
      start = end + 1;
    }
  }
}

// An error is one line that names the program, with control bytes escaped and
// raw input quoted only in part. (A warning may come before it.)
void check_error(const std::string& err, const std::vector<std::string>& args,
                 const std::string& out) {
  if (err.empty() || err.back() != '\n') fail("an error without its line", args, out, err);
  std::size_t start = 0;
  while (start < err.size()) {
    const std::size_t end = err.find('\n', start);
    const std::string_view line = std::string_view(err).substr(start, end - start);
    if (!line.starts_with("panelhost"))
      fail("a line on stderr that does not name panelhost", args, out, err);
    if (line.size() > 1024) fail("a line on stderr of more than 1024 bytes", args, out, err);
    start = end + 1;
  }
  for (std::size_t i = 0; i + 1 < err.size(); ++i) {
    const auto c = static_cast<unsigned char>(err[i]);
    if ((c < 0x20 && c != '\n') || c == 0x7f) fail("a control byte on stderr", args, out, err);
  }
}

std::vector<std::string> files_left() {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(g_dir)) {
    const std::string name = e.path().filename().string();
    if (g_seeded.count(name) == 0) out.push_back(name);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::keep_modules_mapped();
  // A scratch folder to run in, with a panel file to name.
  char tmpl[] = "/tmp/panelhost-cli-fuzz.XXXXXX";
  if (mkdtemp(tmpl) == nullptr) std::abort();
  g_dir = tmpl;
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(g_dir, ec);
  });
  g_verbose = std::getenv("CLI_FUZZ_VERBOSE") != nullptr;
  const auto bmp = panelhost::render::default_panel_file("panel_background.bmp");
  g_originals["panel.cfg"] = std::string(panelhost::render::default_panel_text());
  g_originals["panel_background.bmp"] =
      std::string(reinterpret_cast<const char*>(bmp.data()), bmp.size());
  fs::create_directory(g_dir / "panel");
  for (const auto& [name, bytes] : g_originals) {
    write_all(g_dir / name, bytes);
    write_all(g_dir / "panel" / name, bytes);
    g_seeded.insert(name);
  }
  g_seeded.insert("panel");
  // Standard output goes to memory for good; standard error only while a
  // command runs, and the sanitizers report to the real one.
  g_out = memfd_create("stdout", 0);
  g_err = memfd_create("stderr", 0);
  g_stderr = dup(2);
  if (g_out < 0 || g_err < 0 || g_stderr < 0) std::abort();
  std::fflush(stdout);
  dup2(g_out, 1);
  __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<std::intptr_t>(g_stderr)));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args = {"panelhost"};
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current += static_cast<char>(data[i]);
    }
  }
  args.push_back(current);
  if (args.size() > 64) return 0;
  // Each word also goes through the vocabulary's parsers on its own.
  for (const auto& a : args) {
    try {
      panelhost::parse_step(a);
    } catch (const panelhost::HostError&) {
    }
    try {
      panelhost::parse_var_assignment(a);
    } catch (const panelhost::HostError&) {
    }
    try {
      panelhost::parse_named_assignment(a);
    } catch (const panelhost::HostError&) {
    }
  }
  // Files stay in the scratch folder: no word may name a path.
  for (const auto& a : args) {
    if (a.find('/') != std::string::npos || a.find('\\') != std::string::npos ||
        a.find("..") != std::string::npos) {
      return 0;
    }
  }

  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  panelhost::app::set_command_name("");
  panelhost::app::set_strict(false);
  // The command runs in the scratch folder (libFuzzer's own paths may be
  // relative to where it was started).
  const fs::path home = fs::current_path();
  fs::current_path(g_dir);
  std::fflush(stderr);
  dup2(g_err, 2);
  const int status = panelhost_main(static_cast<int>(args.size()), argv.data());
  std::cout.flush();
  std::fflush(stdout);
  std::cerr.flush();
  std::fflush(stderr);
  dup2(g_stderr, 2);
  fs::current_path(home);
  const std::string out = take(g_out);
  const std::string err = take(g_err);

  const auto left = files_left();
  if (g_verbose) {
    const std::string line = "exit " + std::to_string(status) + ", " + std::to_string(out.size()) +
                             " bytes out, " + std::to_string(left.size()) +
                             " files; stderr: " + err.substr(0, 200) + "\n";
    (void)!write(g_stderr, line.data(), line.size());
  }
  if (status == 2) {
    if (!out.empty()) fail("an error after output", args, out, err);
    if (!left.empty()) fail("an error left a file behind", args, left.front(), err);
    check_error(err, args, out);
  } else if (status == 0) {
    check_output(out, args, err);
    // render writes the file it was given, under any name: whole, and named.
    for (const auto& name : left) {
      if (!whole_png(g_dir / name)) fail("a written file that is not a whole PNG", args, name, err);
      if (out.find(name) == std::string::npos) {
        fail("a file written without its path printed", args, out, err);
      }
    }
  } else {
    fail("an exit status other than 0 and 2", args, out, err);
  }
  for (const auto& name : left) fs::remove_all(g_dir / name);
  // Files that were there: only a render that succeeded and said so may have
  // replaced one.
  for (const auto& [name, bytes] : g_originals) {
    if (read_all(g_dir / name) == bytes) continue;
    if (status != 0 || out.find(name) == std::string::npos) {
      fail("an existing file changed without a successful write", args, out, err);
    }
    write_all(g_dir / name, bytes);
  }
  return 0;
}
