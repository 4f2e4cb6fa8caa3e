// `panelhost inspect` arguments under any bytes (split at NUL bytes into
// arguments): the command either throws HostError before writing anything or
// writes one JSON object.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "panelhost/error.h"
#include "panelhost/host.h"
#include "panelhost/inspect.h"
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
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  std::string out;
  try {
    panelhost::run_inspect(static_cast<int>(argv.size()), argv.data(), out);
  } catch (const panelhost::HostError&) {
    if (!out.empty()) {
      std::fprintf(stderr, "output written before an error\n");
      std::abort();
    }
    return 0;
  }
  if (out.empty() || out.front() != '{') {
    std::fprintf(stderr, "inspect printed no JSON object\n");
    std::abort();
  }
  return 0;
}
