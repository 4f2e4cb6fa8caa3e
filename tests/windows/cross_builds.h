// Where the Windows builds live, next to this native build, and what the native
// build has to compare them with.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace crosstest {

namespace fs = std::filesystem;

inline fs::path env_or(const char* name, const fs::path& fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? fs::path(v) : fallback;
}

// The MinGW builds of the presets mingw32 / mingw64; PANEL_MINGW32_DIR and
// PANEL_MINGW64_DIR point elsewhere.
inline fs::path mingw_dir(int bits) {
  const fs::path preset = fs::path(PANEL_SOURCE_DIR) / "build" / ("mingw" + std::to_string(bits));
  return env_or(bits == 32 ? "PANEL_MINGW32_DIR" : "PANEL_MINGW64_DIR", preset);
}

inline fs::path native_module_dir() {
  return env_or("PANELHOST_MODULE_DIR", fs::path(PANEL_BINARY_DIR) / "modules");
}

// The deliverables of the native build, sorted.
inline std::vector<std::string> deliverables() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(native_module_dir(), ec)) {
    if (e.path().extension() == ".gau") names.push_back(e.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

inline std::string rebuild_hint(int bits) {
  return "(re)build it: tools/build_all.sh, or cmake --preset mingw" + std::to_string(bits) +
         " && cmake --build --preset mingw" + std::to_string(bits);
}

}  // namespace crosstest
