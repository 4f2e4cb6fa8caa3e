// Every gauge module's cycle under hostile input: host values at the tokens
// each gauge reads (NaN, infinities, the largest and smallest doubles,
// denormals, the integer edges, FLT_MAX, or any bit pattern), any "display"
// value, clicks at every point with every kind, mouse handlers called with any
// flags, gauge callbacks with service ids the modules never expect, and
// reloads. After every cycle: no allocation happened in it, every string
// buffer is still the host's and holds its terminator, and the element
// records the host keeps are intact. ASan and UBSan watch everything else.
#include <dlfcn.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <link.h>
#include <pthread.h>
#include <sanitizer/allocator_interface.h>

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <vector>

#include "fuzz_support.h"
#include "panelhost/host.h"
#include "panelhost/module.h"

namespace {

using panelhost::ElementKind;
using panelhost::Gauge;
using panelhost::Host;

// Allocations by the cycling thread while a cycle runs (counted by the
// sanitizer's allocator hooks). Only that thread's: libFuzzer starts threads
// of its own, whose start-up allocates whenever it happens to run.
std::atomic<bool> g_armed{false};
pthread_t g_cycler;  // set once, before the hooks go in
unsigned long g_allocations = 0;
void on_malloc(const volatile void*, std::size_t) {
  if (g_armed.load(std::memory_order_relaxed) && pthread_equal(pthread_self(), g_cycler)) {
    ++g_allocations;
  }
}
void on_free(const volatile void*) {}

unsigned long long g_cycles = 0;
void report_cycles() { std::fprintf(stderr, "module cycles: %llu\n", g_cycles); }

const double kHostile[] = {
    0.0,
    -0.0,
    1.0,
    -1.0,
    0.5,
    std::numeric_limits<double>::quiet_NaN(),
    -std::numeric_limits<double>::quiet_NaN(),
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    1e308,
    -1e308,
    std::numeric_limits<double>::max(),
    std::numeric_limits<double>::lowest(),
    std::numeric_limits<double>::denorm_min(),
    -std::numeric_limits<double>::denorm_min(),
    std::numeric_limits<double>::min() / 2,
    2147483648.0,
    -2147483648.0,
    2147483647.0,
    -2147483649.0,
    4294967296.0,
    4294967295.0,
    9.2233720368547758e18,
    static_cast<double>(FLT_MAX),
    -static_cast<double>(FLT_MAX),
    1e-7,
    359.99999999,
    360.0,
    -360.0,
    65535.0,
    99999.5,
    0x1.fffffffffffffp+52,
};

const std::int32_t kServiceIds[] = {-1, 0,  1,   2,  3,  5, 7, 8,  9,          11,
                                    13, 14, 255, -2, 12, 4, 6, 10, 0x7FFFFFFF, INT32_MIN};

const std::uint32_t kMouseFlags[] = {
    MOUSE_LEFTSINGLE, MOUSE_DOWN_REPEAT, MOUSE_LEFT_REPEAT, MOUSE_RIGHTSINGLE, 0,
    0xFFFFFFFFu,      0x40000000,        0x10000000,        0x00010000,        0x00001000};

struct Loaded {
  std::filesystem::path path;
  std::unique_ptr<Gauge> gauge;
  std::vector<std::uint32_t> tokens;  // what it reads, sorted
};

// Tokens an input may set outside those the gauges read (the "any other
// token" operation): all have their slot in the store from the start, so that
// setting one never allocates, and the ones an input set go back to zero before
// the next input.
constexpr std::uint32_t kOtherTokens = 4096;

struct State {
  std::unique_ptr<Host> host;
  std::vector<Loaded> gauges;
  std::vector<std::uint32_t> all_tokens;
  std::vector<std::uint32_t> other_set;  // set by the last input, reserved at start
};
State* g_state = nullptr;

// Tokens the gauge asks the host for during a cycle (its module-variable
// table as well as its elements), seen through the services table.
std::set<std::uint32_t>* g_seen = nullptr;
decltype(PANELS::lookup_var) g_real_lookup = nullptr;
void FSAPI recording_lookup(MODULE_VAR* var) {
  if (var != nullptr && var->token != 0) g_seen->insert(var->token);
  g_real_lookup(var);
}

std::vector<std::uint32_t> discover_tokens(Host& host, Gauge& gauge) {
  std::set<std::uint32_t> seen;
  auto* services = const_cast<PANELS*>(host.services());
  g_real_lookup = services->lookup_var;
  g_seen = &seen;
  services->lookup_var = recording_lookup;
  gauge.cycle();
  services->lookup_var = g_real_lookup;
  g_seen = nullptr;
  return {seen.begin(), seen.end()};
}

void add_element_tokens(const Gauge& gauge, std::vector<std::uint32_t>& out) {
  auto add = [&out](const MODULE_VAR& v) {
    if (v.token != 0) out.push_back(v.token);
  };
  for (const auto& e : gauge.elements()) {
    ELEMENT_HEADER* h = e.header;
    switch (e.kind) {
      case ElementKind::Needle:
        add(reinterpret_cast<ELEMENT_NEEDLE*>(h)->source);
        break;
      case ElementKind::String:
        for (const auto& s : reinterpret_cast<ELEMENT_STRING*>(h)->source) add(s);
        break;
      case ElementKind::Slider:
        add(reinterpret_cast<ELEMENT_SLIDER*>(h)->source_x);
        add(reinterpret_cast<ELEMENT_SLIDER*>(h)->source_y);
        break;
      case ElementKind::Icon:
        add(reinterpret_cast<ELEMENT_ICON*>(h)->source);
        break;
      case ElementKind::MovingImage:
        add(reinterpret_cast<ELEMENT_MOVING_IMAGE*>(h)->source_x);
        add(reinterpret_cast<ELEMENT_MOVING_IMAGE*>(h)->source_y);
        break;
      case ElementKind::Sprite:
        add(reinterpret_cast<ELEMENT_SPRITE*>(h)->source_x);
        add(reinterpret_cast<ELEMENT_SPRITE*>(h)->source_y);
        add(reinterpret_cast<ELEMENT_SPRITE*>(h)->source_rotation);
        break;
      case ElementKind::StaticImage:
        break;
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

[[noreturn]] void fail(const Loaded& g, const char* what) {
  std::fprintf(stderr, "INVARIANT BROKEN in %s: %s\n", g.path.filename().c_str(), what);
  std::abort();
}

// The host's string buffers are the records' buffers, with room and a
// terminator; every record still points where it did.
void check(const Loaded& g, const std::vector<ELEMENT_HEADER*>& headers) {
  const auto& elements = g.gauge->elements();
  if (elements.size() != headers.size()) fail(g, "the element table changed size");
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const auto& e = elements[i];
    if (e.header != headers[i]) fail(g, "an element state lost its record");
    if (e.kind != ElementKind::String) continue;
    const auto* str = reinterpret_cast<const ELEMENT_STRING*>(e.header);
    if (str->text != e.text.data()) fail(g, "a string record points at a foreign buffer");
    if (str->text_capacity != panelhost::TEXT_CAPACITY) fail(g, "a string capacity changed");
    if (std::memchr(e.text.data(), '\0', e.text.size()) == nullptr) {
      fail(g, "a string buffer has no terminator within its capacity");
    }
  }
}

std::vector<ELEMENT_HEADER*> headers_of(const Gauge& gauge) {
  std::vector<ELEMENT_HEADER*> out;
  for (const auto& e : gauge.elements()) out.push_back(e.header);
  return out;
}

double pick_value(FuzzedDataProvider& in) {
  if (in.ConsumeBool()) return in.PickValueInArray(kHostile);
  std::uint64_t bits = in.ConsumeIntegral<std::uint64_t>();
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const auto dir = fuzzsupport::module_dir();
  g_state = new State();
  g_state->host = std::make_unique<Host>();
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == ".gau") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "no modules in %s\n", dir.c_str());
    std::abort();
  }
  std::set<std::uint32_t> all;
  for (const auto& f : files) {
    Loaded g;
    g.path = f;
    g.gauge = g_state->host->load(f);
    // Reloads keep the library mapped: libFuzzer reads the coverage counters
    // of every library it has seen, so one must never be unmapped. The host
    // runs a module from a private copy of its file, and a copy the system
    // keeps loaded is the one it loads again: a reload runs the host's whole
    // unload and load path, the module's static data staying as the last
    // gauge left it.
    link_map* map = nullptr;
    void* library = reinterpret_cast<void*>(g.gauge->module().handle());
    if (dlinfo(library, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr ||
        dlopen(map->l_name, RTLD_NOW | RTLD_NODELETE | RTLD_NOLOAD) == nullptr) {
      std::fprintf(stderr, "cannot keep %s loaded: %s\n", f.c_str(), dlerror());
      std::abort();
    }
    g.tokens = discover_tokens(*g_state->host, *g.gauge);
    add_element_tokens(*g.gauge, g.tokens);
    all.insert(g.tokens.begin(), g.tokens.end());
    g_state->gauges.push_back(std::move(g));
  }
  g_state->all_tokens.assign(all.begin(), all.end());
  // Every token has its slot in the store before any cycle runs.
  for (std::uint32_t t = 0; t < kOtherTokens; ++t) g_state->host->set_var(t, 0);
  for (std::uint32_t t : g_state->all_tokens) g_state->host->set_var(t, 0);
  g_state->other_set.reserve(256);
  g_cycler = pthread_self();
  __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free);
  std::atexit(report_cycles);
  std::fprintf(stderr, "module cycle fuzzer: %zu modules, %zu tokens\n", g_state->gauges.size(),
               g_state->all_tokens.size());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  Host& host = *g_state->host;
  Loaded& g =
      g_state->gauges[in.ConsumeIntegralInRange<std::size_t>(0, g_state->gauges.size() - 1)];
  host.clear_logs();
  for (std::uint32_t t : g_state->all_tokens) host.set_var(t, 0);
  for (std::uint32_t t : g_state->other_set) host.set_var(t, 0);
  g_state->other_set.clear();
  host.set_named("display", 0);
  std::vector<ELEMENT_HEADER*> headers = headers_of(*g.gauge);
  bool reloaded = false;
  for (int op = 0; op < 256 && in.remaining_bytes() > 0; ++op) {
    // Mostly values and cycles; reloads are rare, as they cost the most.
    const int pick = in.ConsumeIntegralInRange<int>(0, 63);
    const int kind = pick < 20    ? 0
                     : pick < 24  ? 2
                     : pick < 44  ? 3
                     : pick < 50  ? 5
                     : pick < 54  ? 6
                     : pick < 58  ? 7
                     : pick == 58 ? 8
                                  : 9;
    switch (kind) {
      case 0: {  // a value at a token this gauge reads (or any gauge reads)
        const auto& tokens = in.ConsumeBool() || g.tokens.empty() ? g_state->all_tokens : g.tokens;
        host.set_var(tokens[in.ConsumeIntegralInRange<std::size_t>(0, tokens.size() - 1)],
                     pick_value(in));
        break;
      }
      case 2:
        host.set_named("display", in.ConsumeBool() ? in.ConsumeIntegralInRange<std::int32_t>(-1, 2)
                                                   : in.ConsumeIntegral<std::int32_t>());
        break;
      case 3: {  // one to four cycles with the values as they stand
        const int n = in.ConsumeIntegralInRange<int>(1, 4);
        for (int i = 0; i < n; ++i) {
          g_allocations = 0;
          g_armed = true;
          g.gauge->cycle();
          g_armed = false;
          ++g_cycles;
          if (g_allocations != 0) fail(g, "a cycle allocated");
          check(g, headers);
        }
        break;
      }
      case 5: {  // a click anywhere near or inside the gauge, of any kind
        const int w = std::max(g.gauge->width(), 1);
        const int h = std::max(g.gauge->height(), 1);
        int x = in.ConsumeIntegralInRange<int>(-2, w + 2);
        int y = in.ConsumeIntegralInRange<int>(-2, h + 2);
        if (in.ConsumeBool()) {
          x = in.ConsumeIntegral<int>();
          y = in.ConsumeIntegral<int>();
        }
        const auto kind = static_cast<panelhost::Click>(in.ConsumeIntegralInRange<int>(0, 2));
        g.gauge->click(x, y, kind);
        break;
      }
      case 6: {  // a mouse handler called directly, with any point and flags
        MOUSERECT* rects = g.gauge->header().mouse_rects;
        if (rects == nullptr) break;
        std::vector<MOUSERECT*> children;
        for (MOUSERECT* r = rects; r->type != MOUSE_RECT_EOL && children.size() < 4096; ++r) {
          if (r->type == MOUSE_RECT_CHILD && r->handler != nullptr) children.push_back(r);
        }
        if (children.empty()) break;
        MOUSERECT* r = children[in.ConsumeIntegralInRange<std::size_t>(0, children.size() - 1)];
        PIXPOINT p{in.ConsumeIntegralInRange<std::int32_t>(-1, r->box.width),
                   in.ConsumeIntegralInRange<std::int32_t>(-1, r->box.height)};
        const std::uint32_t flags = in.ConsumeBool() ? in.PickValueInArray(kMouseFlags)
                                                     : in.ConsumeIntegral<std::uint32_t>();
        host.current_gauge = g.gauge.get();
        r->handler(&p, flags);
        host.current_gauge = nullptr;
        break;
      }
      case 7: {  // the gauge callback with a service id it may not expect
        GAUGEHDR& hdr = g.gauge->header();
        if (hdr.gauge_callback == nullptr) break;
        const std::int32_t id = in.ConsumeBool() ? in.PickValueInArray(kServiceIds)
                                                 : in.ConsumeIntegral<std::int32_t>();
        host.current_gauge = g.gauge.get();
        hdr.gauge_callback(&hdr, id, in.ConsumeIntegral<std::uint32_t>());
        host.current_gauge = nullptr;
        break;
      }
      case 8:  // the gauge unloaded and loaded again
        // A reload reads and checks the whole module file and decodes its
        // background: it costs as much as a hundred cycles. So at most one
        // per input, and only one time in sixteen that it is picked.
        if (reloaded || in.ConsumeIntegralInRange<int>(0, 15) != 0) break;
        reloaded = true;
        g.gauge.reset();
        g.gauge = host.load(g.path);
        headers = headers_of(*g.gauge);
        break;
      case 9: {  // any other token at all
        const std::uint32_t t = in.ConsumeIntegral<std::uint32_t>() % kOtherTokens;
        host.set_var(t, pick_value(in));
        g_state->other_set.push_back(t);
        break;
      }
    }
  }
  return 0;
}
