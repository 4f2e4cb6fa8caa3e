// What every harness shares: where the modules are, and the one host of the
// process.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzsupport {

// The modules of the fuzz build, unless PANELHOST_MODULE_DIR says otherwise.
// Set once, so that every lookup by name finds them.
inline std::filesystem::path module_dir() {
  const char* env = std::getenv("PANELHOST_MODULE_DIR");
  if (env == nullptr || *env == '\0') {
    setenv("PANELHOST_MODULE_DIR", FUZZ_MODULE_DIR, 1);
    env = FUZZ_MODULE_DIR;
  }
  return env;
}

}  // namespace fuzzsupport
