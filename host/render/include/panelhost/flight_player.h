// Plays a flight on a panel, one panel cycle at a time.
//
// The player owns the host and the panel it drives. Cycle k runs at flight
// time k / rate (18 cycles a second by default, the simulator's panel rate):
// first every variable whose course changed since the cycle before is written
// (all of them on the first cycle), then the events due since the cycle before
// are carried out in file order, then every gauge of the panel cycles. Key
// events and clicks may change variables in between; the flight writes a
// variable again only when its own course moves it. The same flight on the
// same panel therefore gives the same states, cycle for cycle, every run.
//
// The panel is cycled once when it is loaded, before the flight's first cycle,
// as the simulator draws a panel once on loading it: the gauges' first-draw
// resets (the displays write 0 into "display", the radios clear their state)
// are over by time 0.
//
// Seeking forward runs the cycles up to the time without drawing; seeking
// back loads the panel afresh and runs from the start, so a state reached by
// seeking is the state reached by playing.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "panelhost/flight.h"
#include "panelhost/host.h"
#include "panelhost/panel.h"
#include "panelhost/start_state.h"

namespace panelhost::render {

inline constexpr double PANEL_RATE = 18.0;

// What a flight does from one panel cycle to the next, apart from any panel:
// the variables whose course moved since the cycle before and the events due.
// FlightPlayer carries it out on a panel of its own; the live panel
// (`panelhost serve --play`) turns it into inputs for its panel thread.
class FlightCursor {
 public:
  // `flight` must outlive the cursor.
  explicit FlightCursor(const Flight& flight) : flight_(&flight), events_(flight) {}

  // Back to before the first cycle.
  void reset() { previous_.clear(); }
  // The cycle at flight time `now`, the one before it at `before` (any time
  // below 0 for the first cycle, whose events are all those up to `now`).
  // Sets `writes` to the variables whose course moved since the cycle before
  // (every started one on the first cycle) and returns the events due, in
  // file order (valid until the next call). A streamed flight's events are
  // read from its file as they come due (throws HostError if it changed).
  std::span<const FlightEvent> advance(double before, double now,
                                       std::vector<std::pair<std::uint32_t, FLOAT64>>& writes);

 private:
  const Flight* flight_;
  FlightEvents events_;
  std::vector<std::optional<FLOAT64>> previous_;  // each track's value at the last cycle
};

class FlightPlayer {
 public:
  struct Options {
    double rate = PANEL_RATE;  // panel cycles per second of flight time
    std::size_t window = 0;    // the panel window
    // Set after the load cycle, before the flight's first (panelhost/start_state.h).
    StartState start = StartState::Zero;
  };

  // Loads the panel (throws HostError as Panel does) and runs the one cycle
  // the simulator runs on loading a panel; no cycle of the flight runs yet.
  FlightPlayer(Flight flight, PanelConfig panel);
  FlightPlayer(Flight flight, PanelConfig panel, Options options);
  ~FlightPlayer();
  FlightPlayer(const FlightPlayer&) = delete;
  FlightPlayer& operator=(const FlightPlayer&) = delete;

  const Flight& flight() const { return flight_; }
  Host& host() { return *host_; }
  Panel& panel() { return *panel_; }
  double rate() const { return options_.rate; }

  // Cycles run since the start; the flight time of the last one (-1 before the
  // first) and of the next one.
  std::uint64_t cycles() const { return cycles_; }
  double time() const;
  double next_time() const;
  // Whether the last cycle reached the end of the flight.
  bool finished() const { return cycles_ > 0 && time() >= flight_.duration(); }

  // Runs one cycle.
  void step();
  // Runs cycles until the last one is at or after t (and before t + 1/rate);
  // t below 0 means the state before the first cycle.
  void seek(double t);
  // Back to the state before the first cycle: the panel loaded afresh.
  void restart();

  // What the last cycle did: the variables written and the events carried
  // out, in order.
  std::span<const std::pair<std::uint32_t, FLOAT64>> last_writes() const { return writes_; }
  std::span<const FlightEvent> last_events() const { return events_; }

 private:
  void load();
  void apply(const FlightEvent& event);

  Flight flight_;
  PanelConfig config_;
  Options options_;
  std::unique_ptr<Host> host_;
  std::unique_ptr<Panel> panel_;
  std::uint64_t cycles_ = 0;
  FlightCursor cursor_{flight_};
  std::vector<std::pair<std::uint32_t, FLOAT64>> writes_;
  std::span<const FlightEvent> events_;
};

}  // namespace panelhost::render
