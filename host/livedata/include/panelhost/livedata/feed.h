// A flight played out as live-data datagrams, so the live panel's UDP feed can
// be tried without a simulator (`panelhost send`).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "panelhost/flight.h"

namespace panelhost::livedata {

struct FeedOptions {
  double rate = 18;      // datagrams (ticks) a second of flight time
  double refresh = 1.0;  // every this many seconds a tick sends every value, not only changes
};

struct FeedSummary {
  std::uint64_t ticks = 0;
  std::uint64_t datagrams = 0;  // sent, batches and key events
  std::uint64_t values = 0;     // variable values in the batches
  // Events no datagram carries: clicks, named variables other than "display".
  std::uint64_t skipped = 0;
  std::uint64_t failed = 0;  // datagrams the system would not take
};

// Tick k happens at flight time t = k / rate (the last one at the flight's
// end): `wait_until(t)` is called first (it sleeps in real time, or not at all
// in a test), then one datagram carries every variable whose value changed
// since the tick before (all of them on refresh ticks), with the flight's
// `set:` and `named:` events due since the tick before applied on top, and
// each `key:` event goes as an event datagram. `send` returns false when a
// datagram could not be sent.
FeedSummary play_feed(const Flight& flight, const FeedOptions& options,
                      const std::function<void(double t)>& wait_until,
                      const std::function<bool(std::string_view datagram)>& send);

}  // namespace panelhost::livedata
