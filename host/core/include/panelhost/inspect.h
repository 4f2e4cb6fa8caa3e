#pragma once

#include <string>

#include "panelhost/host.h"

namespace panelhost {

// The inspector's JSON object for one gauge after its steps: module, gauge,
// size, named variables, elements in chain order with their kinds, bitmaps,
// positions, flags and last values, and the key events and sounds so far.
std::string inspect_json(const Host& host, const Gauge& gauge);

// `panelhost inspect` without the process around it: parses argv (argv[0] is
// "inspect"), runs the steps and writes the JSON to `out`. Throws HostError on
// bad input before anything is written.
void run_inspect(int argc, const char* const* argv, std::string& out);

}  // namespace panelhost
