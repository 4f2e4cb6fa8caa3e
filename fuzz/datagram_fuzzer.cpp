// Live data datagrams under any bytes: the parser never throws, refuses with a
// reason or accepts, and an accepted batch or event formats back into a
// datagram that parses to the same batch or event.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "panelhost/datagram.h"

namespace {

[[noreturn]] void fail(const char* what, std::string_view input) {
  std::fprintf(stderr, "INVARIANT BROKEN: %s for %zu bytes\n", what, input.size());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace panelhost::datagram;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (bool non_finite : {false, true}) {
    Options options;
    options.allow_non_finite = non_finite;
    Parsed p;
    try {
      p = parse(bytes, options);
    } catch (...) {
      fail("the parser threw", bytes);
    }
    if (p.ok() != p.error.empty()) fail("a verdict without its reason, or the reverse", bytes);
    if (!p.ok()) {
      if (!p.batch.empty() || p.event) fail("a refused datagram kept part of its batch", bytes);
      if (size > MAX_BYTES && p.fault != Fault::TooLarge) fail("an oversize datagram", bytes);
      continue;
    }
    if (p.batch.size() > MAX_PAIRS) fail("more pairs than allowed", bytes);
    if (p.event) {
      const Parsed again = parse(format_event(*p.event), options);
      if (!again.ok() || !again.event || *again.event != *p.event) fail("event round trip", bytes);
      continue;
    }
    bool finite = true;
    for (const auto& a : p.batch) {
      finite = finite && std::isfinite(a.value);
      if (!non_finite && !std::isfinite(a.value)) fail("a non-finite value let through", bytes);
    }
    if (finite && !p.batch.empty()) {
      const Parsed again = parse(format_batch(p.batch), options);
      if (!again.ok() || again.batch != p.batch) fail("batch round trip", bytes);
    }
  }
  return 0;
}
