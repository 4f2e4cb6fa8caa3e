// Command-line words under any bytes (split at NUL bytes into words): every
// parser of the step and assignment vocabulary either accepts a word or throws
// HostError, never anything else.
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "panelhost/error.h"
#include "panelhost/scenario.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::keep_modules_mapped();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args = {"inspect"};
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
  // Each argument also goes through the vocabulary's parsers on its own.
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
  return 0;
}
