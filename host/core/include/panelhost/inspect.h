#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "panelhost/host.h"

namespace panelhost {

// What the gauges of a host read and bind, learnt through the host's hooks
// (install before loading the gauges; one Watch per host).
class Watch {
 public:
  explicit Watch(Host& host);
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

  const std::set<std::uint32_t>& reads() const { return reads_; }
  const std::set<std::uint32_t>& reads_of(const Gauge* gauge) const;
  const std::set<std::string>& bound_names() const { return bound_; }

 private:
  Host& host_;
  std::set<std::uint32_t> reads_;
  std::map<const Gauge*, std::set<std::uint32_t>> by_gauge_;
  std::set<std::string> bound_;
};

// What a module really does, learnt by running it in a host of its own: the
// host variables it reads (its lookups and module-variable table, its
// elements' sources), the named variables it binds, and the key events its
// mouse areas send when each is clicked once with every click it accepts
// (after two cycles with the screens on). Whatever its dictionary entries
// say. No other host may be active. Throws HostError when it cannot load.
struct ModuleUse {
  std::set<std::uint32_t> reads;
  std::set<std::string> named;
  std::set<ID32> sends;
};
ModuleUse probe_module(const std::filesystem::path& path);

// A gauge as the JSON names it: its key (the deliverable, or the panel.cfg
// entry "gauge05") and the deliverable it was loaded from.
struct InspectedGauge {
  std::string key;
  std::string deliverable;
  const Gauge* gauge = nullptr;
};

// The inspector's JSON object for one gauge after its steps: module, gauge,
// size, named variables, the host variables it read (token, hex, name, value),
// elements in chain order with their kinds, bitmaps, positions, flags, sources
// and last values, and the key events (with their names, hex ids and the
// host's action) and sounds so far. `watch` may be null (no "variables").
std::string inspect_json(const Host& host, const Gauge& gauge, const Watch* watch = nullptr,
                         bool pretty = false);

// The same for a panel: {"panel": FILE, "gauges": {KEY: {...}, ...},
// "key_events": [... each with the key of the gauge that sent it],
// "sounds": [...]}.
std::string inspect_panel_json(const Host& host, std::span<const InspectedGauge> gauges,
                               const std::string& panel_file, const Watch* watch,
                               bool pretty = false);

// --trace: one JSON line per cycle with what changed since the line before.
class Trace {
 public:
  explicit Trace(std::vector<InspectedGauge> gauges);
  // After cycle number `cycle` (1 for the first): the element values, texts
  // and hidden/bright flags that changed, named variables that changed, and
  // the key events and sounds since the last line. The first line holds every
  // element (everything "changed" from nothing).
  std::string line(const Host& host, int cycle, bool pretty = false);

 private:
  struct ElementSnapshot {
    std::vector<std::string> values;  // as JSON text, so NaN compares equal
    std::string text;
    bool hidden = false;
    bool bright = false;
    bool seen = false;
  };
  std::vector<InspectedGauge> gauges_;
  std::vector<std::vector<ElementSnapshot>> last_;
  std::map<std::string, std::int32_t> named_;
  std::size_t key_events_seen_ = 0;
  std::size_t sounds_seen_ = 0;
};

}  // namespace panelhost
