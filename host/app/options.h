// What inspect and render share: the scenario options (--var, --named,
// --screens-on, --strict), MODULE names, and running the steps with warnings.
#pragma once

#include <CLI/CLI.hpp>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "panelhost/host.h"
#include "panelhost/inspect.h"
#include "panelhost/scenario.h"
#include "panelhost/start_state.h"

namespace panelhost::app {

struct ScenarioArgs {
  std::vector<std::string> vars;   // --var VARIABLE=VALUE
  std::vector<std::string> named;  // --named NAME=VALUE
  std::vector<std::string> words;  // MODULE (unless --panel) and the STEPs
  bool strict = false;
  bool screens_on = false;
  std::string start = "zero";  // --start zero|quiet|cold
};

// The --start state by name; throws HostError for another name.
StartState start_state_of(const std::string& name);

// Adds --var, --named, --strict, --screens-on and the positional words.
void add_scenario_options(CLI::App& cmd, ScenarioArgs& args, const std::string& words_help);

// The steps' vocabulary, for the footers of --help.
extern const char* const STEPS_HELP;

// What a command acts on: MODULE (the first positional word) or, with
// --panel, the panel. `--panel cycle` reads the word as a step, not a panel
// file, and words after --panel must be steps. `what` names the command's
// action in the error for nothing to act on ("nothing to inspect").
struct Subject {
  std::string module;              // empty with --panel
  std::vector<std::string> steps;  // the positional words after MODULE
};
Subject choose_subject(const ScenarioArgs& args, bool panel, std::optional<std::string>& panel_file,
                       const std::string& what);

// Parses the options into a scenario; `steps` are the positional words after
// MODULE. Throws HostError.
Scenario parse_scenario(const ScenarioArgs& args, const std::vector<std::string>& steps);

// A MODULE as the user wrote it ("compass", "compass.gau", a path) to a file.
// Refuses a Windows module on a non-Windows host with a clear message.
std::filesystem::path module_path(const std::string& module);
// The deliverable name of a module file ("radio_1" for .../radio_1.gau).
std::string deliverable_of(const std::filesystem::path& path);

// The gauges the steps act on, as the runner sees them.
struct StepTarget {
  std::vector<InspectedGauge> gauges;
  std::function<void()> cycle;
  // Returns whether a mouse handler ran. Throws HostError for an unknown gauge.
  std::function<bool(const Step&)> click;
};

// --screens-on: after the first cycle (one is put first if the steps have
// none), "display" is set to 1 and the on/off areas of the radios and the
// position display among `gauges` are clicked; a cycle follows.
void add_screens_on(Scenario& scenario, const std::vector<InspectedGauge>& gauges, bool panel);

// Runs the steps (one cycle when there are none). After every cycle
// `after_cycle(n)` runs when set (for --trace). Warns about a click that
// reaches no mouse area.
void run_scenario(Host& host, const Scenario& scenario, StepTarget& target,
                  const std::function<void(int cycle)>& after_cycle = {});

// After the run: warns about a --var/set: that no loaded gauge read and a
// --named/named: that no gauge bound.
void warn_unused(const Scenario& scenario, const Watch& watch);

}  // namespace panelhost::app
