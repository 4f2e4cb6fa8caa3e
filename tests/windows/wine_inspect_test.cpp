// The Windows path end to end: panelhost.exe of the 64-bit MinGW build loads
// the 64-bit Windows modules under wine (LoadLibrary, export directory name,
// BITMAP resources, the real wsprintfA, PlaySoundA redirected to the host's
// recorder) and must report exactly what the native host reports for the
// native modules, scenario by scenario: values, texts, flags, key events and
// sounds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <vector>

#include "cross_builds.h"
#include "panelhost/host.h"
#include "panelhost/module.h"
#include "run_command.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string joined(const std::vector<std::string>& args) {
  std::string s;
  for (const auto& a : args) s += " " + quote(a);
  return s;
}

// The wine loader of a bitness: $PANEL_WINE / $PANEL_WINE32, else Debian's
// loader (wine64, or the 32-bit wine of the wine32:i386 package), else
// whatever the PATH offers.
std::string wine_loader(int bits) {
  const char* env = std::getenv(bits == 64 ? "PANEL_WINE" : "PANEL_WINE32");
  if (env != nullptr && *env != '\0') return env;
  const char* debian = bits == 64 ? "/usr/lib/wine/wine64" : "/usr/lib/wine/wine";
  if (access(debian, X_OK) == 0) return debian;
  for (const char* name :
       bits == 64 ? std::vector<const char*>{"wine64", "wine"} : std::vector<const char*>{"wine"}) {
    if (paneltest::run_command(std::string("command -v ") + name + " >/dev/null").exit_code == 0) {
      return name;
    }
  }
  return {};
}

std::string windows_path(const fs::path& p) {
  std::string s = "Z:" + fs::absolute(p).lexically_normal().string();
  for (char& c : s) {
    if (c == '/') c = '\\';
  }
  return s;
}

class Wine {
 public:
  // A 32-bit prefix (WINEARCH=win32) for the 32-bit loader, a 64-bit one
  // otherwise.
  Wine(std::string loader, fs::path prefix, int bits)
      : loader_(std::move(loader)), prefix_(std::move(prefix)), bits_(bits) {
    const char* own = bits == 64 ? "/usr/lib/wine/wineserver64" : "/usr/lib/wine/wineserver32";
    server_ = access(own, X_OK) == 0 ? own : "wineserver";
  }

  // Headless: no display, no debug channels, no Mono or Gecko set-up.
  std::string command(const std::string& program_and_args) const {
    return "env -u DISPLAY -u WAYLAND_DISPLAY WINEDEBUG=-all WINEPREFIX=" +
           quote(prefix_.string()) + (bits_ == 32 ? " WINEARCH=win32" : "") +
           " WINEDLLOVERRIDES='mscoree,mshtml,winemenubuilder.exe=' timeout 300 " + quote(loader_) +
           " " + program_and_args;
  }

  // Opens a session on the prefix: creates the prefix once (concurrent test
  // processes wait for the first), then keeps its wine server up for the many
  // short runs of a test; without it every run would start the wine services
  // anew. The session holds the prefix lock shared.
  ::testing::AssertionResult begin() {
    fs::create_directories(prefix_.parent_path());
    const std::string lock_path = prefix_.string() + ".lock";
    lock_ = open(lock_path.c_str(), O_CREAT | O_RDWR, 0644);
    if (lock_ < 0) return ::testing::AssertionFailure() << "cannot open " << lock_path;
    flock(lock_, LOCK_EX);
    const fs::path windows = prefix_ / "drive_c" / "windows" / "system32";
    if (!fs::is_directory(windows)) {
      auto r = paneltest::run_command(command("wineboot.exe --init"));
      if (!fs::is_directory(windows)) {
        return ::testing::AssertionFailure() << "wine could not create its prefix " << prefix_
                                             << " (exit " << r.exit_code << "): " << r.err;
      }
    }
    // Persistent server; when one runs already this just reports so.
    paneltest::run_command(server("-p"));
    flock(lock_, LOCK_SH);
    return ::testing::AssertionSuccess();
  }

  // Ends the session; the last session on the prefix stops its server (and
  // with it the wine processes of the prefix).
  ~Wine() {
    if (lock_ < 0) return;
    if (flock(lock_, LOCK_EX | LOCK_NB) == 0) paneltest::run_command(server("-k"));
    close(lock_);
  }
  Wine(const Wine&) = delete;
  Wine& operator=(const Wine&) = delete;

 private:
  std::string server(const char* option) const {
    return "WINEPREFIX=" + quote(prefix_.string()) + " " + server_ + " " + option;
  }

  std::string loader_;
  std::string server_;
  fs::path prefix_;
  int bits_ = 64;
  int lock_ = -1;
};

// Whether this kernel refuses to start the loader: a kernel without 32-bit
// support refuses the 32-bit wine loader with ENOEXEC ("Exec format error").
// Started directly, not through a shell, which would try it as a script.
bool kernel_refuses(const std::string& loader) {
  std::string path = loader;
  if (path.find('/') == std::string::npos) {
    path = paneltest::run_command("command -v " + quote(loader)).out;
    while (!path.empty() && path.back() == '\n') path.pop_back();
  }
  char arg0[] = "wine";
  char arg1[] = "--version";
  char* argv[] = {arg0, arg1, nullptr};
  char* envp[] = {nullptr};
  pid_t pid = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int error = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return error == ENOEXEC;
  int status = 0;
  waitpid(pid, &status, 0);
  return false;
}

struct Scenario {
  std::string label;
  std::vector<std::string> args;
};

// Host tokens the gauge's elements read, from the native module's chain.
std::set<std::uint32_t> element_tokens(const panelhost::Gauge& gauge) {
  std::set<std::uint32_t> tokens;
  for (const auto& e : gauge.elements()) {
    ELEMENT_HEADER* h = e.header;
    switch (e.kind) {
      case panelhost::ElementKind::Needle:
        tokens.insert(reinterpret_cast<ELEMENT_NEEDLE*>(h)->source.token);
        break;
      case panelhost::ElementKind::String:
        for (const auto& s : reinterpret_cast<ELEMENT_STRING*>(h)->source) tokens.insert(s.token);
        break;
      case panelhost::ElementKind::Slider: {
        auto* s = reinterpret_cast<ELEMENT_SLIDER*>(h);
        tokens.insert({s->source_x.token, s->source_y.token});
        break;
      }
      case panelhost::ElementKind::Icon:
        tokens.insert(reinterpret_cast<ELEMENT_ICON*>(h)->source.token);
        break;
      case panelhost::ElementKind::MovingImage: {
        auto* m = reinterpret_cast<ELEMENT_MOVING_IMAGE*>(h);
        tokens.insert({m->source_x.token, m->source_y.token});
        break;
      }
      case panelhost::ElementKind::Sprite: {
        auto* s = reinterpret_cast<ELEMENT_SPRITE*>(h);
        tokens.insert({s->source_x.token, s->source_y.token, s->source_rotation.token});
        break;
      }
      case panelhost::ElementKind::StaticImage:
        break;
    }
  }
  tokens.erase(0);
  return tokens;
}

// Tokens of the module-variable tables, which the chain does not show.
const std::map<std::string, std::vector<std::uint32_t>> kTableTokens = {
    {"eicas_upper", {631, 650, 561, 562, 626, 571, 572, 645, 334, 331, 332, 328,
                     304, 303, 323, 900, 378, 377, 376, 893, 892, 891, 868, 740}},
};

std::string number(double v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  std::ostringstream s;
  s.precision(17);
  s << v;
  return s.str();
}

// Two scenarios per module: everyday values and awkward ones (halves that
// round differently in single precision, negatives, huge values, NaN), each
// followed by the screen switched on, a left, held and right click in the
// middle of every click area, and cycles in between.
std::vector<Scenario> scenarios(const std::string& deliverable) {
  panelhost::Host host;
  auto gauge = host.load(crosstest::native_module_dir() / (deliverable + ".gau"));
  std::set<std::uint32_t> tokens = element_tokens(*gauge);
  if (auto it = kTableTokens.find(deliverable); it != kTableTokens.end()) {
    tokens.insert(it->second.begin(), it->second.end());
  }
  std::vector<std::string> steps = {"cycle", "named:display=1", "cycle"};
  for (const MOUSERECT* r = gauge->header().mouse_rects; r != nullptr && r->type != MOUSE_RECT_EOL;
       ++r) {
    if (r->type != MOUSE_RECT_CHILD) continue;
    const std::string at = std::to_string(r->box.x + r->box.width / 2) + "," +
                           std::to_string(r->box.y + r->box.height / 2);
    for (const char* kind : {"", ":held", ":right"}) {
      steps.push_back("click:" + at + kind);
      steps.push_back("cycle");
    }
  }
  const std::vector<double> everyday = {0.0,   1.0,   12.5, 100.25, 250.0, 359.9, 1013.25,
                                        29.92, -3.75, 45.0, 0.5,    7.0,   880.0, 12345.6};
  const std::vector<double> awkward = {0.125, -0.0,    2.5,         1e9,  -1e9, 0.0625,  16777217,
                                       1e-7,  99999.5, -12.5000001, 3e38, NAN,  1.0 / 3, 1e300};
  std::vector<Scenario> out;
  for (const auto& [label, values] :
       {std::pair{"everyday", everyday}, std::pair{"awkward", awkward}}) {
    Scenario s{label, {}};
    std::size_t i = 0;
    for (std::uint32_t t : tokens) {
      s.args.push_back("--var");
      s.args.push_back(std::to_string(t) + "=" + number(values[(i++ * 5 + t) % values.size()]));
    }
    s.args.insert(s.args.end(), steps.begin(), steps.end());
    out.push_back(s);
  }
  return out;
}

// Where C leaves a text to the library, the builds may differ: the sign of a
// printed NaN ("-nan" natively, "nan" from the 32-bit C library). Such a text
// is named in `named` and taken as the same; nothing else may differ.
void name_nan_sign_differences(json& native, const json& windows, const std::string& where,
                               std::vector<std::string>& named) {
  if (!native.contains("elements") || !windows.contains("elements")) return;
  auto& a = native["elements"];
  const auto& b = windows["elements"];
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (!a[i].contains("text") || !b[i].contains("text")) continue;
    if (!a[i]["text"].is_string() || !b[i]["text"].is_string()) continue;
    const std::string mine = a[i]["text"].get<std::string>();
    const std::string theirs = b[i]["text"].get<std::string>();
    if (mine == theirs) continue;
    auto unsigned_nan = [](std::string t) {
      for (std::size_t at; (at = t.find("-nan")) != std::string::npos;) t.erase(at, 1);
      return t;
    };
    if (unsigned_nan(mine) == unsigned_nan(theirs)) {
      named.push_back(where + ", element " + std::to_string(i) + ": native \"" + mine +
                      "\", Windows \"" + theirs + "\"");
      a[i]["text"] = theirs;
    }
  }
}

class WineInspect : public ::testing::Test {
 protected:
  // Finds the Windows build of `bits` and starts wine for it. Returns false
  // when the test cannot go on (it is then marked failed or skipped).
  bool start(int bits) {
    bits_ = bits;
    dir_ = crosstest::mingw_dir(bits);
    if (!fs::is_directory(dir_)) {
      not_run_ = "no " + std::to_string(bits) + "-bit Windows build at " + dir_.string() + "; " +
                 crosstest::rebuild_hint(bits);
      return false;
    }
    exe_ = dir_ / "bin" / "panelhost.exe";
    if (!fs::is_regular_file(exe_)) {
      ADD_FAILURE() << exe_ << " is missing; " << crosstest::rebuild_hint(bits);
      return false;
    }
    const std::string loader = wine_loader(bits);
    if (loader.empty()) {
      ADD_FAILURE() << "no " << bits << "-bit wine loader is installed (Debian package "
                    << (bits == 64 ? "wine64" : "wine32:i386") << ")";
      return false;
    }
    if (kernel_refuses(loader)) {
      // The kernel's choice, not a fault of the build: say so loudly. (Any
      // other failure of wine fails the comparison below.)
      not_run_ = "NOT RUN: this kernel does not run " + std::to_string(bits) + "-bit programs (" +
                 loader + ": Exec format error): the " + std::to_string(bits) +
                 "-bit .gau deliverables were not executed under wine";
      std::fprintf(stderr, "\n*** %s ***\n\n", not_run_.c_str());
      return false;
    }
    wine_ = std::make_unique<Wine>(
        loader, fs::path(PANEL_BINARY_DIR) / "wine" / (bits == 64 ? "prefix" : "prefix32"), bits);
    const auto begun = wine_->begin();
    EXPECT_TRUE(begun);
    return begun;
  }

  json run_native(const std::string& deliverable, const std::vector<std::string>& args) {
    const std::string cmd =
        "PANELHOST_MODULE_DIR=" + quote(crosstest::native_module_dir().string()) + " " +
        quote(PANELHOST_EXE) + " inspect " + quote(deliverable) + joined(args);
    return parse(paneltest::run_command(cmd), "native");
  }

  json run_windows(const std::string& deliverable, const std::vector<std::string>& args) {
    const std::string cmd =
        "PANELHOST_MODULE_DIR=" + quote(windows_path(dir_ / "modules")) + " " +
        wine_->command(quote(exe_.string()) + " inspect " + quote(deliverable) + joined(args));
    return parse(paneltest::run_command(cmd), "wine");
  }

  static json parse(const paneltest::CommandResult& r, const char* which) {
    if (r.exit_code != 0) {
      ADD_FAILURE() << which << " inspect exited with " << r.exit_code << ": " << r.err;
      return nullptr;
    }
    try {
      return json::parse(r.out);
    } catch (const json::exception& e) {
      ADD_FAILURE() << which << " inspect printed no JSON (" << e.what() << "): " << r.out;
      return nullptr;
    }
  }

  // Every module of the Windows build, through every scenario, against the
  // native build's JSON.
  void compare_every_module() {
    const auto names = crosstest::deliverables();
    ASSERT_FALSE(names.empty());
    bool any_key_event = false;
    bool any_sound = false;
    std::vector<std::string> named;
    for (const auto& name : names) {
      if (!fs::is_regular_file(dir_ / "modules" / (name + ".gau"))) {
        ADD_FAILURE() << name << ".gau is missing in " << dir_ << "; "
                      << crosstest::rebuild_hint(bits_);
        continue;
      }
      for (const auto& s : scenarios(name)) {
        SCOPED_TRACE(name + " (" + s.label + ", " + std::to_string(bits_) + "-bit)");
        json native = run_native(name, s.args);
        const json windows = run_windows(name, s.args);
        if (native.is_null() || windows.is_null()) continue;
        name_nan_sign_differences(native, windows, name + " (" + s.label + ")", named);
        EXPECT_TRUE(windows == native)
            << "differences, as a patch from native to Windows:\n"
            << json::diff(native, windows).dump(1) << "\narguments:" << joined(s.args);
        any_key_event = any_key_event || !windows["key_events"].empty();
        any_sound = any_sound || !windows["sounds"].empty();
      }
    }
    for (const auto& n : named) {
      std::printf("known difference (%d-bit): the sign of a printed NaN, %s\n", bits_, n.c_str());
    }
    RecordProperty("nan_sign_differences", static_cast<int>(named.size()));
    // The scenarios reach the click handlers (the push buttons send key events).
    EXPECT_TRUE(any_key_event);
    // And the radio panels' click sound (winmm!PlaySoundA redirected to the
    // recorder on Windows) reaches the recorder.
    if (std::count(names.begin(), names.end(), "radio_1") != 0) {
      EXPECT_TRUE(any_sound) << "no click sound reached the recorder on the " << bits_
                             << "-bit build";
    }
  }

  int bits_ = 64;
  std::string not_run_;
  fs::path dir_;
  fs::path exe_;
  std::unique_ptr<Wine> wine_;
};

TEST_F(WineInspect, WindowsBuildReportsWhatTheNativeBuildReports) {
  if (!start(64)) {
    if (!not_run_.empty()) GTEST_SKIP() << not_run_;
    return;
  }
  compare_every_module();
}

// The deliverables themselves: every 32-bit module under the 32-bit host.
TEST_F(WineInspect, ThirtyTwoBitBuildReportsWhatTheNativeBuildReports) {
  if (!start(32)) {
    if (!not_run_.empty()) GTEST_SKIP() << not_run_;
    return;
  }
  compare_every_module();
}

// A 32-bit module cannot load into the 64-bit host: it is refused with one
// clear reason before the loader sees it.
TEST_F(WineInspect, ThirtyTwoBitModuleIsRefusedByTheSixtyFourBitHost) {
  if (!start(64)) {
    if (!not_run_.empty()) GTEST_SKIP() << not_run_;
    return;
  }
  const fs::path module = crosstest::mingw_dir(32) / "modules" / "compass.gau";
  if (!fs::is_regular_file(module)) GTEST_SKIP() << "no " << module;
  const auto r = paneltest::run_command(
      wine_->command(quote(exe_.string()) + " inspect " + quote(windows_path(module))));
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_NE(r.err.find("a 32-bit module; this host is 64-bit"), std::string::npos) << r.err;
}

}  // namespace
