// panel.cfg text under any bytes: the parser either throws HostError naming
// the file or returns a configuration inside its documented bounds. A
// configuration that parses is then set up as a panel (modules found by name
// only), cycled, clicked and drawn small.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "fuzz_support.h"
#include "panelhost/error.h"
#include "panelhost/host.h"
#include "panelhost/panel.h"

namespace {

panelhost::Host* g_host = nullptr;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "INVARIANT BROKEN: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::keep_modules_mapped();
  g_host = new panelhost::Host();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace panelhost::render;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  PanelConfig config;
  try {
    config = parse_panel(text, "fuzz.cfg");
  } catch (const panelhost::HostError& e) {
    if (!std::string_view(e.what()).starts_with("fuzz.cfg")) fail("an error without the file name");
    return 0;
  }
  if (config.windows.empty()) fail("a panel without windows");
  for (const auto& w : config.windows) {
    if (w.width < 1 || w.height < 1 || w.width > 16384 || w.height > 16384) fail("window size");
    for (const auto& g : w.gauges) {
      if (g.x < -65536 || g.x > 65536 || g.y < -65536 || g.y > 65536) fail("gauge position");
      if (g.module.empty() || g.module.find_first_of("/\\") != std::string::npos ||
          g.module.find("..") != std::string::npos) {
        fail("a module that is not a bare name");
      }
    }
  }
  // Few gauges, so that one input stays quick.
  if (config.windows[0].gauges.size() > 4) return 0;
  g_host->clear_logs();
  try {
    Panel panel(*g_host, config);
    panel.cycle();
    for (int i = 0; i < 4; ++i) {
      panel.click(panel.width() * i / 4, panel.height() * i / 4, panelhost::Click::Left);
    }
    panel.cycle();
    const double scale = std::min(1.0, 128.0 / std::max(panel.width(), panel.height()));
    DrawOptions options;
    panel.render(options, scale);
  } catch (const panelhost::HostError&) {
  }
  return 0;
}
