// panelhost inspect: a gauge or a panel after a scenario, as JSON.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "options.h"
#include "panelhost/error.h"
#include "panelhost/inspect.h"
#include "panelhost/module.h"
#include "panelhost/output.h"
#if defined(PANELHOST_HAVE_RENDER)
#include "panel_steps.h"
#include "panelhost/panel.h"
#endif

namespace {

using panelhost::HostError;
namespace app = panelhost::app;

struct InspectArgs {
  app::ScenarioArgs scenario;
  bool pretty = false;
  bool trace = false;
  std::optional<std::string> panel_file;
  bool panel = false;
};

void run(InspectArgs& a) {
  // Set before the scenario is parsed and run, so that strictness covers the first warning as
  // well.
  app::set_strict(a.scenario.strict);
  const app::Subject subject =
      app::choose_subject(a.scenario, a.panel, a.panel_file, "nothing to inspect");
  const std::string& module = subject.module;
  const std::vector<std::string>& words = subject.steps;
  panelhost::Scenario scenario = app::parse_scenario(a.scenario, words);
  std::string out;
  panelhost::Host host;
  // Made before either branch loads a gauge; warn_unused asks it at the end which variables were
  // read and which names were bound.
  panelhost::Watch watch(host);
  // The common tail of both branches, which differ only in how they cycle, click and print. The
  // order matters: the screens-on steps must be in the scenario before it runs, and the unused
  // check needs the reads made during the run.
  auto finish = [&](const std::vector<panelhost::InspectedGauge>& gauges, auto&& cycle,
                    auto&& click, auto&& json) {
    // A powered start state adds the same switch-on steps as --screens-on, since setting variables
    // alone doesn't make those clicks.
    if (a.scenario.screens_on || start_powered(app::start_state_of(a.scenario.start))) {
      app::add_screens_on(scenario, gauges, a.panel);
    }
    panelhost::apply_initial(host, scenario);
    app::StepTarget target{gauges, cycle, click};
    std::optional<panelhost::Trace> trace;
    if (a.trace) trace.emplace(gauges);
    app::run_scenario(host, scenario, target, [&](int n) {
      if (trace) out += trace->line(host, n, a.pretty) + "\n";
    });
    app::warn_unused(scenario, watch);
    // json is called only after the last step, so it describes the final state. With --trace it
    // isn't called, and out holds one entry per cycle instead.
    if (!a.trace) out = json() + "\n";
  };
  if (!a.panel) {
    const auto path = app::module_path(module);
    auto gauge = host.load(path);
    // A single gauge has an empty key. add_screens_on likewise leaves the gauge name of its clicks
    // empty here, so they pass the check in the click callable below.
    std::vector<panelhost::InspectedGauge> gauges{{"", app::deliverable_of(path), gauge.get()}};
    finish(
        gauges, [&] { gauge->cycle(); },
        [&](const panelhost::Step& s) {
          if (!s.gauge.empty()) {
            throw HostError("click:GAUGE:X,Y is for panels; a single gauge takes click:X,Y");
          }
          return gauge->click(s.x, s.y, s.click);
        },
        [&] { return panelhost::inspect_json(host, *gauge, &watch, a.pretty); });
  } else {
#if defined(PANELHOST_HAVE_RENDER)
    namespace render = panelhost::render;
    const auto config = a.panel_file ? render::read_panel(*a.panel_file) : render::default_panel();
    render::Panel panel(host, config);
    // These entries refer to gauges that belong to panel, so panel has to stay in scope until
    // finish returns.
    const auto gauges = app::panel_gauges(panel);
    finish(
        gauges, [&] { panel.cycle(); },
        [&](const panelhost::Step& s) { return app::click_panel(panel, s); },
        [&] { return panelhost::inspect_panel_json(host, gauges, config.file, &watch, a.pretty); });
#else
    throw HostError("--panel needs the renderer, which this build of panelhost lacks");
#endif
  }
  // The single write, reached only if loading, every step and any strict warning got through
  // without throwing.
  panelhost::write_stdout(out);
}

}  // namespace

void add_inspect_command(CLI::App& app) {
  auto args = std::make_shared<InspectArgs>();
  CLI::App* cmd = app.add_subcommand(
      "inspect", "Run a gauge or a panel through steps and print its state as JSON");
  app::add_scenario_options(*cmd, args->scenario, "MODULE (unless --panel), then the STEPs");
  // Because FILE is optional, the parser may take a following step for it: in "--panel cycle" the
  // value is "cycle". choose_subject recognises such a word and puts it back in front of the
  // steps.
  cmd->add_option("--panel", args->panel_file,
                  "Inspect a whole panel: a panel.cfg (or a folder holding one); without FILE "
                  "the built-in default panel. Gauges are keyed by their panel.cfg entry")
      ->expected(0, 1)
      ->type_name("[FILE]");
  cmd->add_flag("--pretty", args->pretty, "Indent the JSON");
  cmd->add_flag("--trace", args->trace,
                "One JSON line per cycle with what changed (element values, texts, flags, "
                "named variables, key events with the variables they changed, sounds) instead "
                "of the final state");
  app::set_footer(
      cmd,
      "panelhost inspect MODULE [OPTIONS] [STEP]...\n"
      "       panelhost inspect --panel [FILE] [OPTIONS] [STEP]...",
      std::string(app::STEPS_HELP) +
          "\nMODULE: a deliverable name (compass or compass.gau) or a path to a module file.\n"
          "\nExamples:\n"
          "  panelhost inspect compass --var heading_magnetic=90\n"
          "  panelhost inspect radio_1 cycle click:158,9 click:3,30 click:142,115 cycle\n"
          "  panelhost inspect --panel --screens-on click:radio_1:10,30 cycle --pretty\n"
          "  panelhost inspect compass --trace cycle set:heading_magnetic=10 cycle\n");
  cmd->callback(app::command_callback("inspect", [cmd, args] {
    // panel_file can't tell a bare --panel from no --panel at all once its empty value is dropped,
    // so the use of the option is recorded separately.
    args->panel = cmd->get_option("--panel")->count() > 0;
    // --panel without FILE leaves an empty value.
    if (args->panel_file && args->panel_file->empty()) args->panel_file.reset();
    run(*args);
  }));
}
