// The state a panel starts in, by name. `zero`: every variable 0, as the
// gauges' own cases assume (render, inspect and play start there). `quiet`:
// powered and quiet, the live panel's start: lamps out, no caution messages,
// the screens and the radios on, the radios tuned and the altimeter at
// standard. `cold`: cold and dark: the same variables, with the screens and
// radios off.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "frame/host_records.h"

namespace panelhost {

enum class StartState { Zero, Quiet, Cold };

// "zero", "quiet", "cold"; nullopt for anything else.
std::optional<StartState> parse_start_state(std::string_view name);
const char* start_state_name(StartState state);

// The host variables a state sets (none for Zero).
std::span<const std::pair<std::uint32_t, FLOAT64>> start_variables(StartState state);

// A click on a gauge's own on/off area, by module name.
struct StartSwitch {
  std::string_view module;
  int x = 0;
  int y = 0;
};
// The on/off areas of the radios and the position display; Quiet clicks each
// once after the first draw (which switched them off), and sets "display" to 1.
std::span<const StartSwitch> start_switches();
inline bool start_powered(StartState state) { return state == StartState::Quiet; }

// Sets the state on a loaded panel after its first cycle: the variables, then
// for a powered state "display" and the switch clicks through `click(module,
// x, y)` (which the panel routes to that gauge, if it has one).
template <typename Host, typename Click>
void apply_start_state(StartState state, Host& host, Click click) {
  for (const auto& [token, value] : start_variables(state)) host.set_var(token, value);
  if (!start_powered(state)) return;
  host.set_named("display", 1);
  for (const StartSwitch& s : start_switches()) click(s.module, s.x, s.y);
}

}  // namespace panelhost
