/*
 * Turns the scenario part of a command line into typed steps, plays them on a host and reports
 * what had no effect. The words pass from ScenarioArgs through choose_subject, which splits off
 * the module, to parse_scenario, which converts everything before a step runs. add_screens_on may
 * then insert steps, run_scenario carries them out through the caller's StepTarget, and
 * warn_unused compares the scenario with what the Watch recorded, so it has to come last. Problems
 * leave as HostError or go through warn, which throws under --strict.
 */
#include "options.h"

#include <fstream>

#include "commands.h"
#include "panelhost/dictionary.h"
#include "panelhost/error.h"
#include "panelhost/module.h"
#include "panelhost/quote.h"

namespace panelhost::app {

namespace fs = std::filesystem;

const char* const STEPS_HELP =
    "Steps, run in order (none = one cycle):\n"
    "  cycle                        one panel cycle: update, then draw\n"
    "  click:X,Y                    left click at gauge pixel X,Y (on a panel: panel pixel)\n"
    "  click:GAUGE:X,Y              on a panel: pixel X,Y of that gauge (radio_1, gauge10)\n"
    "  click:...:held, :right       the held (repeat) or the right button\n"
    "  set:VARIABLE=VALUE           a host variable, by name or token (set:heading_magnetic=90)\n"
    "  named:NAME=VALUE             a named variable (named:display=1)\n"
    "VARIABLE: a name from 'panelhost vars' or a token in decimal or 0x-hex.\n"
    "VALUE: a decimal number, a 0x-hex integer, nan, inf or -inf.\n"
    "Before the first cycle nothing has been drawn, and the first draw resets the modules'\n"
    "state: start a script with cycle. A key event's change shows after the next cycle.\n";

void add_scenario_options(CLI::App& cmd, ScenarioArgs& args, const std::string& words_help) {
  // Each --var takes exactly one value. Without allow_extra_args(false) a list option would go on
  // consuming words, and in "--var a=1 cycle" the step would be read as a second assignment.
  cmd.add_option("--var", args.vars,
                 "Set a host variable before the first step: VARIABLE=VALUE, the variable by "
                 "name (indicated_airspeed=250) or token (61=250, 0x3D=250)")
      ->type_name("VARIABLE=VALUE")
      ->allow_extra_args(false);
  cmd.add_option("--named", args.named, "Set a named variable before the first step")
      ->type_name("NAME=VALUE")
      ->allow_extra_args(false);
  cmd.add_flag("--screens-on", args.screens_on,
               "Switch the screens on after the first draw: \"display\" = 1 for the four "
               "displays, and a click on the on/off area of the radios and the position display");
  cmd.add_option("--start", args.start,
                 "The state before the first step: zero (every variable 0, the default), quiet "
                 "(powered and quiet: lamps out, no cautions, screens and radios on) or cold "
                 "(the quiet state's variables, screens and radios off)")
      ->type_name("STATE");
  cmd.add_flag("--strict", args.strict,
               "Make warnings errors (a variable no gauge reads, a named variable no gauge "
               "binds, a click that reaches no mouse area)");
  // Module and steps share one positional list, because whether the first word is a module depends
  // on --panel. choose_subject decides that after parsing.
  cmd.add_option("MODULE|STEP", args.words, words_help)->type_name("");
}

namespace {
// Looks only at the start of the word, so "click:abc" counts as a step here and is left for
// parse_step to judge.
bool looks_like_step(const std::string& word) {
  return word == "cycle" || word.starts_with("click:") || word.starts_with("set:") ||
         word.starts_with("named:");
}
}  // namespace

// With --panel all words are steps; without it the first word is taken as the module, even if it
// reads "cycle". panel_file is changed in place when it turns out to hold a step, so the caller
// then sees no file and uses the default panel.
Subject choose_subject(const ScenarioArgs& args, bool panel, std::optional<std::string>& panel_file,
                       const std::string& what) {
  Subject s{{}, args.words};
  if (panel) {
    if (panel_file && looks_like_step(*panel_file)) {
      // For "--panel cycle click:1,2" the file is "cycle" and the words are "click:1,2"; this
      // restores the order cycle, click:1,2.
      s.steps.insert(s.steps.begin(), *panel_file);
      panel_file.reset();
    }
    // Checked after the step has been put back, so a first word that still isn't a step can only
    // be a stray module name.
    if (!s.steps.empty() && !looks_like_step(s.steps.front())) {
      throw HostError("give either a MODULE or --panel, not both");
    }
  } else {
    if (s.steps.empty()) throw HostError(what + ": give a MODULE or --panel [FILE]");
    s.module = s.steps.front();
    s.steps.erase(s.steps.begin());
  }
  return s;
}

StartState start_state_of(const std::string& name) {
  if (auto state = parse_start_state(name)) return *state;
  throw HostError("unknown --start " + quote(name) + ": expected zero, quiet or cold");
}

// vars and var_texts grow in step, as do named and named_texts: warn_unused pairs them by index to
// quote the option a value came from. Any new source of values must append to both.
Scenario parse_scenario(const ScenarioArgs& args, const std::vector<std::string>& steps) {
  Scenario s;
  // The start state's variables first, so that --var can change them.
  const StartState start = start_state_of(args.start);
  for (const auto& v : start_variables(start)) {
    s.vars.push_back(v);
    // warn_unused recognises start-state entries by this prefix, including the space, and skips
    // them.
    s.var_texts.push_back("--start " + args.start);
  }
  for (const auto& v : args.vars) {
    // One --var can yield several assignments; each gets its own copy of the option text to keep
    // the indexes aligned.
    for (const auto& one : parse_var_assignments(v)) {
      s.vars.push_back(one);
      s.var_texts.push_back("--var " + v);
    }
  }
  for (const auto& n : args.named) {
    s.named.push_back(parse_named_assignment(n));
    s.named_texts.push_back("--named " + n);
  }
  for (const auto& w : steps) s.steps.push_back(parse_step(w));
  return s;
}

#if !defined(_WIN32)
namespace {

// "MZ" ... "PE\0\0" and the machine: 32 or 64 for Windows modules, else 0.
int windows_bits(const fs::path& path) {
  // A file that can't be opened, or is shorter than 64 bytes, fails the read and counts as not a
  // Windows module.
  std::ifstream in(path, std::ios::binary);
  char head[64] = {};
  if (!in.read(head, sizeof head) || head[0] != 'M' || head[1] != 'Z') return 0;
  // The last four header bytes give the position of the PE header, lowest byte first: 80 00 00 00
  // in hex is 128. Going through unsigned char stops bytes from 0x80 up being sign-extended and
  // spoiling the higher bits.
  const auto offset = static_cast<std::uint32_t>(static_cast<unsigned char>(head[60])) |
                      static_cast<std::uint32_t>(static_cast<unsigned char>(head[61])) << 8 |
                      static_cast<std::uint32_t>(static_cast<unsigned char>(head[62])) << 16 |
                      static_cast<std::uint32_t>(static_cast<unsigned char>(head[63])) << 24;
  char pe[6] = {};
  in.seekg(offset);
  if (!in.read(pe, sizeof pe) || pe[0] != 'P' || pe[1] != 'E' || pe[2] != 0 || pe[3] != 0) {
    return 0;
  }
  // Also lowest byte first: 4C 01 gives 0x14C, so 32, and 64 86 gives 0x8664, so 64. Other
  // machines give 0 and are not refused by module_path.
  const unsigned machine = static_cast<unsigned char>(pe[4]) |
                           static_cast<unsigned>(static_cast<unsigned char>(pe[5])) << 8;
  if (machine == 0x14C) return 32;
  if (machine == 0x8664) return 64;
  return 0;
}

}  // namespace
#endif

fs::path module_path(const std::string& module) {
  std::string name = module;
  const bool bare = name.find('/') == std::string::npos && name.find('\\') == std::string::npos;
  std::error_code ec;
  // "compass.gau" is looked up as "compass" unless a file of that exact name exists in the working
  // directory. The length test keeps a plain ".gau" from becoming an empty name. With ec, a failed
  // existence check counts as absent instead of throwing.
  if (bare && name.size() > 4 && name.ends_with(".gau") && !fs::exists(name, ec)) {
    name.resize(name.size() - 4);
  }
  fs::path path;
  try {
    path = resolve_module(name);
  } catch (const HostError& e) {
    // Messages quote what was typed, bounded and escaped.
    if (!bare || name.size() > 64) {
      throw HostError("module file not found: " + quote(module));
    }
    throw;
  }
#if !defined(_WIN32)
  if (const int bits = windows_bits(path)) {
    throw HostError(quote(path.string()) + " is a " + std::to_string(bits) +
                    "-bit Windows module: run it with the Windows host (" +
                    (bits == 32 ? "build/mingw32" : "build/mingw64") +
                    "/bin/panelhost.exe, under wine here)");
  }
#endif
  return path;
}

// Drops folder and extension, so "x/radio_1.gau" gives "radio_1", the form that add_screens_on
// compares with its switch table.
std::string deliverable_of(const fs::path& path) { return path.stem().string(); }

void add_screens_on(Scenario& scenario, const std::vector<InspectedGauge>& gauges, bool panel) {
  // The on/off areas, in gauge pixels (the middle of each).
  struct Switch {
    const char* deliverable;
    int x, y;
  };
  static constexpr Switch kSwitches[] = {
      {"radio_1", 158, 9}, {"radio_2", 158, 9}, {"position_display", 14, 8}};
  std::vector<Step> inserted;
  Step display;
  display.kind = Step::Kind::Named;
  display.name = "display";
  display.value = 1;
  display.text = "--screens-on";
  inserted.push_back(display);
  for (const auto& g : gauges) {
    for (const auto& s : kSwitches) {
      if (g.deliverable != s.deliverable) continue;
      Step click;
      click.kind = Step::Kind::Click;
      click.x = s.x;
      click.y = s.y;
      // On a panel the click needs the gauge's key to find its target. For a single gauge it must
      // stay empty, because inspect rejects a click that names a gauge.
      click.gauge = panel ? g.key : "";
      click.text = "--screens-on";
      inserted.push_back(click);
    }
  }
  auto& steps = scenario.steps;
  // The switching goes right after the first cycle, since the first draw resets the modules' state
  // and would undo anything earlier. With no steps the result is cycle, display, clicks, cycle;
  // "set:... cycle" becomes set, cycle, display, clicks, cycle.
  auto first = std::find_if(steps.begin(), steps.end(),
                            [](const Step& s) { return s.kind == Step::Kind::Cycle; });
  if (first == steps.end()) {
    // A default Step{} serves as a cycle, here and at the end.
    steps.insert(steps.begin(), Step{});
    first = steps.begin();
  }
  // Inserting can invalidate first, so the position is taken from the returned iterator. after
  // marks where the caller's remaining steps begin.
  const auto at = steps.insert(first + 1, inserted.begin(), inserted.end());
  const auto after = at + static_cast<std::ptrdiff_t>(inserted.size());
  // A change shows only after the next cycle, so one is added if none of the remaining steps is a
  // cycle.
  if (std::none_of(after, steps.end(), [](const Step& s) { return s.kind == Step::Kind::Cycle; })) {
    steps.push_back(Step{});
  }
}

void run_scenario(Host& host, const Scenario& scenario, StepTarget& target,
                  const std::function<void(int cycle)>& after_cycle) {
  int cycles = 0;
  auto cycle = [&] {
    target.cycle();
    ++cycles;
    // The callback may be empty. It gets the number of cycles done so far, so the first call
    // passes 1.
    if (after_cycle) after_cycle(cycles);
  };
  // Without steps one cycle still runs, so there is something drawn to report.
  if (scenario.steps.empty()) {
    cycle();
    return;
  }
  for (const Step& step : scenario.steps) {
    switch (step.kind) {
      case Step::Kind::Cycle:
        cycle();
        break;
      case Step::Kind::Click:
        // A missed click is only a warning and the run goes on; under --strict warn throws and the
        // later steps are not carried out.
        if (!target.click(step)) warn(quote(step.text) + " reaches no mouse area");
        break;
      case Step::Kind::Set:
        host.set_var(step.token, step.value);
        // One set step can carry several assignments. The first is in token and value, the others
        // follow in order.
        for (const auto& [token, value] : step.more_sets) host.set_var(token, value);
        break;
      case Step::Kind::Named:
        // Named variables are set as 32-bit integers, so a fraction is cut off: 1.9 is stored as
        // 1.
        host.set_named(step.name, static_cast<std::int32_t>(step.value));
        break;
    }
  }
}

// Call this after the run: a variable first read during the last cycle would otherwise be reported
// as unused.
void warn_unused(const Scenario& scenario, const Watch& watch) {
  // Gives "indicated_airspeed, token 61" and the hex form in brackets; a token without a name
  // starts at "token".
  auto describe = [](std::uint32_t token) {
    const auto name = dictionary::variable_name(token);
    return (name.empty() ? std::string() : std::string(name) + ", ") + "token " +
           std::to_string(token) + " (" + dictionary::hex(token) + ")";
  };
  for (std::size_t i = 0; i < scenario.vars.size(); ++i) {
    if (scenario.var_texts[i].starts_with("--start ")) continue;  // a whole panel's state
    if (!watch.reads().count(scenario.vars[i].first)) {
      warn(quote(scenario.var_texts[i]) + ": no loaded gauge reads " +
           describe(scenario.vars[i].first));
    }
  }
  for (std::size_t i = 0; i < scenario.named.size(); ++i) {
    if (!watch.bound_names().count(scenario.named[i].first)) {
      warn(quote(scenario.named_texts[i]) + ": no loaded gauge binds that named variable");
    }
  }
  for (const Step& step : scenario.steps) {
    if (step.kind == Step::Kind::Set && !watch.reads().count(step.token)) {
      warn(quote(step.text) + ": no loaded gauge reads " + describe(step.token));
    }
    // The display step from add_screens_on is exempt, as the user didn't type it and the loaded
    // gauges may not bind that name. The text must match the one set there.
    if (step.kind == Step::Kind::Named && step.text != "--screens-on" &&
        !watch.bound_names().count(step.name)) {
      warn(quote(step.text) + ": no loaded gauge binds that named variable");
    }
  }
}

}  // namespace panelhost::app
