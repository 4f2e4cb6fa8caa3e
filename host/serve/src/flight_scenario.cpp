/*
 * Turns a flight's timeline into input batches for the panel loop. Each advance call has the
 * cursor fill writes_ and return the events of that span, then packs both so that the fixed order
 * in which a batch is applied keeps the events' own order. A span with nothing to apply adds no
 * batch.
 */
#include "panelhost/serve/flight_scenario.h"

#include <utility>
#include <vector>

#include "panelhost/error.h"
#include "panelhost/flight_player.h"

namespace panelhost::serve {

namespace {

class FlightScenario final : public ScenarioPlayer {
 public:
  FlightScenario(Flight flight, std::function<void(const std::string&)> log)
      : flight_(std::move(flight)), cursor_(flight_), log_(std::move(log)) {}

  double duration() const override { return flight_.duration(); }

  void advance(double from, double to, std::vector<InputBatch>& out) override {
    std::span<const FlightEvent> events;
    try {
      events = cursor_.advance(from, to, writes_);
    } catch (const HostError& e) {
      // Logged once: failed_ is never cleared, so after the first failure no more events are
      // passed on and later failures stay silent.
      if (!failed_ && log_) log_(e.what());
      failed_ = true;
    }
    if (failed_) events = {};
    if (writes_.empty() && events.empty()) return;
    InputBatch* batch = &out.emplace_back();
    for (const auto& [token, value] : writes_) batch->variables.push_back({token, value});
    // A batch applies variables, then named variables, then clicks, then key
    // events: an event of an earlier kind than the batch holds starts the next.
    int last = 0;
    for (const FlightEvent& e : events) {
      const int kind = rank(e.kind);
      // Set, Key, Click rank 0, 3, 2: the click opens a second batch, as in the first it would be
      // applied before the key. Equal ranks share a batch. The pointer is taken anew because
      // emplace_back may move the earlier batches.
      if (kind < last) batch = &out.emplace_back();
      last = kind;
      switch (e.kind) {
        case FlightEvent::Kind::Set:
          batch->variables.push_back({e.token, e.value});
          break;
        case FlightEvent::Kind::Named:
          batch->named.push_back({e.name, e.named_value});
          break;
        case FlightEvent::Kind::Click: {
          ClickInput c;
          c.kind = e.click;
          // Without a gauge the position is in panel pixels, otherwise in that gauge's own.
          if (e.gauge.empty()) {
            c.x = e.x;
            c.y = e.y;
          } else {
            c.gauge = e.gauge;
            c.gauge_x = e.x;
            c.gauge_y = e.y;
          }
          batch->clicks.push_back(std::move(c));
          break;
        }
        case FlightEvent::Kind::Key:
          batch->keys.push_back({e.key, e.key_arg});
          break;
      }
    }
  }

 private:
  static int rank(FlightEvent::Kind kind) {
    switch (kind) {
      case FlightEvent::Kind::Set:
        return 0;
      case FlightEvent::Kind::Named:
        return 1;
      case FlightEvent::Kind::Click:
        return 2;
      case FlightEvent::Kind::Key:
        return 3;
    }
    return 0;
  }

  // Stays declared before cursor_, which is constructed from it: members are initialised in
  // declaration order.
  Flight flight_;
  render::FlightCursor cursor_;
  std::vector<std::pair<std::uint32_t, FLOAT64>> writes_;
  std::function<void(const std::string&)> log_;
  bool failed_ = false;  // the file could not be read on
};

}  // namespace

std::unique_ptr<ScenarioPlayer> flight_scenario(Flight flight,
                                                std::function<void(const std::string&)> log) {
  return std::make_unique<FlightScenario>(std::move(flight), std::move(log));
}

}  // namespace panelhost::serve
