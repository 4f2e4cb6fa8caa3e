/*
 * Turns a flight into datagrams at a fixed rate. play_feed steps from tick to tick: it waits
 * through one callback, samples the tracks, lays the events since the last tick over them, and
 * hands the finished texts to the other callback. TickBatch gathers a tick's values and
 * datagrams_of splits them to fit the receiver's limits. Between ticks it carries the tracks'
 * previous values, which keep unchanged ones out, and the time up to which events were taken.
 */
#include "panelhost/livedata/feed.h"

#include <bit>
#include <cmath>
#include <optional>
#include <unordered_map>
#include <vector>

#include "panelhost/datagram.h"
#include "panelhost/error.h"

namespace panelhost::livedata {

namespace {

// One tick's batch, each variable once (a later write replaces an earlier one).
class TickBatch {
 public:
  // The key is the token together with the name, because named values all come in with token 0.
  // Order of calls matters: a Set event added after a track's sample for the same token wins the
  // tick.
  void set(std::uint32_t token, std::string named, FLOAT64 value) {
    for (auto& a : batch_) {
      if (a.token == token && a.named == named) {
        a.value = value;
        return;
      }
    }
    batch_.push_back({token, std::move(named), value});
  }
  const std::vector<datagram::Assignment>& assignments() const { return batch_; }

 private:
  std::vector<datagram::Assignment> batch_;
};

// The batch as datagrams within the receiver's bounds: one datagram unless the
// flight sets more than one can carry.
std::vector<std::string> datagrams_of(const std::vector<datagram::Assignment>& batch) {
  std::vector<std::string> out;
  std::vector<datagram::Assignment> part;
  std::size_t bytes = 0;
  for (const auto& a : batch) {
    std::string one = datagram::format_batch(std::span(&a, 1));
    // The extra byte for each pair leaves room for a separator. An empty part is not sent, so a
    // pair too long by itself still goes out alone.
    if (!part.empty() &&
        (part.size() == datagram::MAX_PAIRS || bytes + one.size() + 1 > datagram::MAX_BYTES)) {
      out.push_back(datagram::format_batch(part));
      part.clear();
      bytes = 0;
    }
    part.push_back(a);
    bytes += one.size() + 1;
  }
  if (!part.empty()) out.push_back(datagram::format_batch(part));
  return out;
}

// Compares bits, so a steady NaN counts as unchanged, while 0 and -0 differ.
bool same(FLOAT64 a, FLOAT64 b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

}  // namespace

FeedSummary play_feed(const Flight& flight, const FeedOptions& options,
                      const std::function<void(double t)>& wait_until,
                      const std::function<bool(std::string_view datagram)>& send) {
  // Written as a negation so that NaN is refused too.
  if (!(options.rate > 0) || !std::isfinite(options.rate)) {
    throw HostError("the rate must be a number of datagrams a second above 0");
  }
  FeedSummary summary;
  const double duration = flight.duration();
  // Rounded up so the end is reached: 1.05 s at 10 a second gives ticks 0 to 11, the last one held
  // at 1.05 by the min below.
  const auto last = static_cast<std::uint64_t>(std::ceil(duration * options.rate));
  // At least 1, since it divides k below.
  const auto refresh_every =
      static_cast<std::uint64_t>(std::max(1.0, std::round(options.refresh * options.rate)));
  std::vector<std::optional<FLOAT64>> previous(flight.tracks.size());
  // Below zero, so that the first interval takes in events at time 0.
  double before = -1;
  FlightEvents events(flight);
  auto out = [&](const std::string& text) {
    ++summary.datagrams;
    if (!send(text)) ++summary.failed;
  };

  for (std::uint64_t k = 0; k <= last; ++k) {
    const double t = std::min(static_cast<double>(k) / options.rate, duration);
    wait_until(t);
    const bool refresh = k % refresh_every == 0;
    TickBatch batch;
    for (std::size_t i = 0; i < flight.tracks.size(); ++i) {
      auto v = flight.tracks[i].value_at(t);
      if (!v) continue;
      if (refresh || !previous[i] || !same(*previous[i], *v)) {
        batch.set(flight.tracks[i].token, "", *v);
      }
      previous[i] = v;
    }
    // Held back until the tick's values are out, so key events follow the variables they may
    // depend on.
    std::vector<datagram::Event> keys;
    for (const FlightEvent& e : events.between(before, t)) {
      switch (e.kind) {
        case FlightEvent::Kind::Set:
          batch.set(e.token, "", e.value);
          break;
        case FlightEvent::Kind::Named: {
          bool carried = false;
          for (std::string_view n : datagram::Options::default_named()) carried |= n == e.name;
          if (carried) {
            batch.set(0, e.name, e.named_value);
          } else {
            ++summary.skipped;
          }
          break;
        }
        case FlightEvent::Kind::Key:
          keys.push_back({e.key, e.key_arg});
          break;
        case FlightEvent::Kind::Click:
          ++summary.skipped;
          break;
      }
    }
    before = t;
    ++summary.ticks;
    // A tick without values yields no datagram here, though it still counts as a tick.
    for (const auto& text : datagrams_of(batch.assignments())) out(text);
    summary.values += batch.assignments().size();
    for (const auto& key : keys) out(datagram::format_event(key));
  }
  return summary;
}

}  // namespace panelhost::livedata
