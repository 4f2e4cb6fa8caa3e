// A flight (a scenario file or a built-in flight) as the live panel's
// scenario: what `panelhost play` does in each cycle, handed to the panel
// thread as input batches.
#pragma once

#include <memory>

#include "panelhost/flight.h"
#include "panelhost/serve/panel_loop.h"

namespace panelhost::serve {

// The flight's variables as their courses move, then its events in file
// order (clicks, named variables, key events, one-off settings): one batch per
// cycle, split where an event must come before a kind the batch applies
// earlier (a `set:` after a click).
std::unique_ptr<ScenarioPlayer> flight_scenario(Flight flight);

}  // namespace panelhost::serve
