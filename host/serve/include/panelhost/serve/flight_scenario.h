// A flight (a scenario file or a built-in flight) as the live panel's
// scenario: what `panelhost play` does in each cycle, handed to the panel
// thread as input batches.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "panelhost/flight.h"
#include "panelhost/serve/panel_loop.h"

namespace panelhost::serve {

// The flight's variables as their courses move, then its events in file
// order (clicks, named variables, key events, one-off settings): one batch per
// cycle, split where an event must come before a kind the batch applies
// earlier (a `set:` after a click). A streamed flight whose file no longer
// reads as it did (changed in place while it played) plays on without its
// events from there; `log` gets the error once.
std::unique_ptr<ScenarioPlayer> flight_scenario(
    Flight flight, std::function<void(const std::string&)> log = nullptr);

}  // namespace panelhost::serve
