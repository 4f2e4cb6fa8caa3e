// What every harness shares: where the modules are, and the one host of the
// process.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "panelhost/module.h"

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

// Keeps every module mapped for the life of the process: libFuzzer reads the
// coverage counters of every library it has seen, so none may be unmapped when
// a host unloads it. Hosts run modules from private copies of their files; from
// here on one copy of each serves every host and is never unloaded.
inline void keep_modules_mapped() {
  module_dir();
  panelhost::keep_modules_loaded();
}

}  // namespace fuzzsupport
