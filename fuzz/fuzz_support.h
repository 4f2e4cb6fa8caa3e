// What every harness shares: where the modules are, and the one host of the
// process.
#pragma once

#include <dlfcn.h>

#include <cstdio>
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

// Keeps every module mapped for the life of the process: libFuzzer reads the
// coverage counters of every library it has seen, so none may be unmapped when
// a host unloads it.
inline void keep_modules_mapped() {
  for (const auto& entry : std::filesystem::directory_iterator(module_dir())) {
    if (entry.path().extension() != ".gau") continue;
    if (dlopen(entry.path().c_str(), RTLD_NOW | RTLD_NODELETE) == nullptr) {
      std::fprintf(stderr, "cannot load %s: %s\n", entry.path().c_str(), dlerror());
      std::abort();
    }
  }
}

}  // namespace fuzzsupport
