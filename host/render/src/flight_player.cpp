#include "panelhost/flight_player.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "panelhost/error.h"

namespace panelhost::render {

namespace {

// Same value, NaN included (a NaN course written once stays written).
bool same(FLOAT64 a, FLOAT64 b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

std::span<const FlightEvent> FlightCursor::advance(
    double before, double now, std::vector<std::pair<std::uint32_t, FLOAT64>>& writes) {
  if (before < 0) {
    previous_.clear();
    before = -std::numeric_limits<double>::infinity();
  }
  writes.clear();
  previous_.resize(flight_->tracks.size());
  for (std::size_t i = 0; i < flight_->tracks.size(); ++i) {
    const auto value = flight_->tracks[i].value_at(now);
    if (!value) continue;
    if (!previous_[i] || !same(*previous_[i], *value)) {
      writes.emplace_back(flight_->tracks[i].token, *value);
    }
    previous_[i] = value;
  }
  return events_.between(before, now);
}

FlightPlayer::FlightPlayer(Flight flight, PanelConfig panel)
    : FlightPlayer(std::move(flight), std::move(panel), Options{}) {}

FlightPlayer::FlightPlayer(Flight flight, PanelConfig panel, Options options)
    : flight_(std::move(flight)), config_(std::move(panel)), options_(options) {
  if (!(options_.rate > 0) || !std::isfinite(options_.rate)) {
    throw HostError("the panel rate must be a positive number of cycles a second");
  }
  load();
}

FlightPlayer::~FlightPlayer() = default;

void FlightPlayer::load() {
  // One host is active per process: the old panel and host go first.
  panel_.reset();
  host_.reset();
  host_ = std::make_unique<Host>();
  panel_ = std::make_unique<Panel>(*host_, config_, options_.window);
  // The simulator cycles and draws a panel once when it loads it: the gauges'
  // first draw (which resets their state and blanks the displays) is over
  // before the flight starts, so events at time 0 stick.
  panel_->cycle();
  if (options_.start != StartState::Zero) {
    apply_start_state(options_.start, *host_, [this](std::string_view module, int x, int y) {
      panel_->click_each(module, x, y, Click::Left);
    });
    host_->clear_logs();
  }
  cycles_ = 0;
  cursor_.reset();
  writes_.clear();
  events_ = {};
}

double FlightPlayer::time() const {
  return cycles_ == 0 ? -1.0 : static_cast<double>(cycles_ - 1) / options_.rate;
}

double FlightPlayer::next_time() const { return static_cast<double>(cycles_) / options_.rate; }

void FlightPlayer::step() {
  const double before = cycles_ == 0 ? -1.0 : time();
  const double now = next_time();

  // Variables whose course moved since the last cycle, then the events due.
  events_ = cursor_.advance(before, now, writes_);
  for (const auto& [token, value] : writes_) host_->set_var(token, value);
  for (const FlightEvent& e : events_) apply(e);

  panel_->cycle();
  ++cycles_;
}

void FlightPlayer::apply(const FlightEvent& e) {
  switch (e.kind) {
    case FlightEvent::Kind::Click: {
      if (e.gauge.empty()) {
        panel_->click(e.x, e.y, e.click);
        break;
      }
      // The gauge of that module, topmost first. A panel without that gauge
      // lets the click fall where no gauge is: it does nothing, so a flight
      // plays on a panel of a few of its gauges as well.
      for (std::size_t i = panel_->size(); i-- > 0;) {
        if (panel_->entry(i).module == e.gauge) {
          panel_->gauge(i).click(e.x, e.y, e.click);
          break;
        }
      }
      break;
    }
    case FlightEvent::Kind::Named:
      host_->set_named(e.name, e.named_value);
      break;
    case FlightEvent::Kind::Key:
      host_->key_event(e.key, e.key_arg);
      break;
    case FlightEvent::Kind::Set:
      host_->set_var(e.token, e.value);
      break;
  }
}

void FlightPlayer::seek(double t) {
  if (std::isnan(t)) throw HostError("cannot seek to a time that is not a number");
  // The cycle at or before t: k = floor(t * rate), by the same arithmetic as
  // next_time() so that seeking to a cycle's own time lands on it.
  std::uint64_t target = 0;  // cycles to have run
  if (t >= 0) {
    auto k = static_cast<std::uint64_t>(std::floor(t * options_.rate));
    while (static_cast<double>(k + 1) / options_.rate <= t) ++k;
    while (k > 0 && static_cast<double>(k) / options_.rate > t) --k;
    target = k + 1;
  }
  if (target < cycles_) load();
  while (cycles_ < target) step();
}

void FlightPlayer::restart() { load(); }

}  // namespace panelhost::render
