// panelhost vars: the host variables gauges read, from the dictionary.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "commands.h"
#include "options.h"
#include "panelhost/dictionary.h"
#include "panelhost/error.h"
#include "panelhost/inspect.h"
#include "panelhost/output.h"
#include "table.h"
#if defined(PANELHOST_HAVE_RENDER)
#include "panelhost/panel.h"
#endif

namespace {

namespace app = panelhost::app;
namespace dict = panelhost::dictionary;
using panelhost::HostError;

// Lists dictionary variables, either all of them or those that chosen modules or a panel's gauges
// read. run first gathers module names, then picks the matching variables, the tokens the
// dictionary lacks and the derived names that belong to the picked variables. These three lists
// are then written as one JSON array or as text tables. Modules named on the command line are also
// probed by running them, so their real reads count beside the readers the dictionary records.
struct VarsArgs {
  std::vector<std::string> modules;
  std::optional<std::string> panel_file;
  bool panel = false;
  bool json = false;
  bool pretty = false;
};

void run(const VarsArgs& a) {
  if (a.panel && !a.modules.empty()) throw HostError("give either MODULEs or --panel, not both");
  // Names in the form the dictionary's reader lists use. The same module may appear twice, as when
  // a panel shows a gauge in two windows; the set made from it below drops repeats.
  std::vector<std::string> deliverables;
  // What each module named really reads, found by running it: a variable the
  // dictionary lacks, or does not list for it, is still shown.
  std::map<std::uint32_t, std::set<std::string>> probed;
  for (const auto& m : a.modules) {
    const auto path = app::module_path(m);
    deliverables.push_back(app::deliverable_of(path));
    for (std::uint32_t token : panelhost::probe_module(path).reads) {
      // back() is the module pushed just above. A token read by two modules collects both names,
      // in sorted order because the readers are kept in a set.
      probed[token].insert(deliverables.back());
    }
  }
#if defined(PANELHOST_HAVE_RENDER)
  // Panel gauges are taken by module name and not probed, so with --panel only the dictionary
  // decides what is listed.
  if (a.panel) {
    const auto config = a.panel_file ? panelhost::render::read_panel(*a.panel_file)
                                     : panelhost::render::default_panel();
    for (const auto& w : config.windows) {
      for (const auto& g : w.gauges) deliverables.push_back(g.module);
    }
  }
#else
  if (a.panel) throw HostError("--panel needs the renderer, which this build lacks");
#endif
  // Empty when neither modules nor a panel were given, which the filter below takes as no filter.
  const std::set<std::string> wanted(deliverables.begin(), deliverables.end());
  std::vector<const dict::Variable*> rows;
  for (const auto& v : dict::variables()) {
    // A variable stays if there is no filter, if a probe saw it read, or if the dictionary names a
    // wanted module among its readers. The last test keeps variables that a module is listed for
    // but did not read while probed.
    const bool read = wanted.empty() || probed.count(v.token) != 0 ||
                      std::any_of(v.readers.begin(), v.readers.end(),
                                  [&](auto r) { return wanted.count(std::string(r)); });
    if (read) rows.push_back(&v);
  }
  // Read, and not in the dictionary: shown by number.
  std::vector<std::pair<std::uint32_t, std::string>> unknown;
  // Only probed tokens can end up here, so without modules on the command line this list is empty.
  for (const auto& [token, readers] : probed) {
    if (dict::find_variable(token) == nullptr) unknown.emplace_back(token, app::join(readers));
  }
  // The derived names of the variables listed.
  std::vector<const dict::Derived*> derived;
  // A derived name follows its variable: it is listed when the variable with the same token was
  // picked above.
  for (const auto& d : dict::derived()) {
    if (std::any_of(rows.begin(), rows.end(), [&](const auto* v) { return v->token == d.token; })) {
      derived.push_back(&d);
    }
  }
  std::string out;
  if (a.json) {
    // The ordered kind keeps keys in the order they are set below, where plain nlohmann::json
    // would sort them by name.
    auto all = nlohmann::ordered_json::array();
    for (const auto* v : rows) {
      nlohmann::ordered_json j;
      j["name"] = v->name;
      j["token"] = v->token;
      j["hex"] = dict::hex(v->token);
      j["unit"] = v->unit;
      j["range"] = {v->min, v->max};
      j["motion"] = v->motion == dict::Motion::Continuous ? "continuous" : "discrete";
      j["readers"] = std::vector<std::string>(v->readers.begin(), v->readers.end());
      j["description"] = v->description;
      // The key is left out when there is no sign note, so a reader of the JSON must test for it.
      if (!v->sign.empty()) j["sign"] = v->sign;
      all.push_back(j);
    }
    for (const auto& [token, readers] : unknown) {
      nlohmann::ordered_json j;
      // A null name marks a token the dictionary lacks. Such an entry has no unit, range or motion
      // either.
      j["name"] = nullptr;
      j["token"] = token;
      j["hex"] = dict::hex(token);
      // Takes the set itself and not the joined text, so readers is an array here as it is for
      // known variables.
      j["readers"] = probed[token];
      j["description"] = "not in the dictionary";
      all.push_back(j);
    }
    // Derived entries carry the token of the variable they set, so a token can occur more than
    // once in the array; derived_from tells these entries apart.
    for (const auto* d : derived) {
      nlohmann::ordered_json j;
      j["name"] = d->name;
      j["derived_from"] = dict::variable_name(d->token);
      j["token"] = d->token;
      j["hex"] = dict::hex(d->token);
      j["unit"] = d->unit;
      j["range"] = {d->min, d->max};
      j["description"] = d->description;
      all.push_back(j);
    }
    // An indent of -1 puts the whole array on one line. --pretty matters only here and does
    // nothing to the tables.
    out = all.dump(a.pretty ? 2 : -1) + "\n";
  } else {
    // Table sizes its columns from this header, so a row may not have more cells than the six
    // named here.
    app::Table t({"NAME", "TOKEN", "HEX", "UNIT", "RANGE", "READERS"});
    for (const auto* v : rows) {
      const std::string readers = app::join(v->readers);
      t.add({std::string(v->name), std::to_string(v->token), dict::hex(v->token),
             std::string(v->unit), app::format_range(v->min, v->max), readers});
    }
    for (const auto& [token, readers] : unknown) {
      // The unit and range are unknown, but their empty cells must stay to keep the readers under
      // their heading.
      t.add({std::to_string(token) + " (not in the dictionary)", std::to_string(token),
             dict::hex(token), "", "", readers});
    }
    out = t.str();
    if (!derived.empty()) {
      app::Table d({"DERIVED NAME", "UNIT", "RANGE", "SETS"});
      for (const auto* x : derived) {
        d.add({std::string(x->name), std::string(x->unit), app::format_range(x->min, x->max),
               std::string(dict::variable_name(x->token))});
      }
      out += "\nIn a feed author's units, converted by the host (raw names stay accepted):\n";
      out += d.str();
    }
    // Collected first, so that the heading is printed only when some listed variable has a sign
    // note.
    std::string signs;
    for (const auto* v : rows) {
      if (!v->sign.empty())
        signs += "  " + std::string(v->name) + ": " + std::string(v->sign) + "\n";
    }
    if (!signs.empty()) out += "\nSigns:\n" + signs;
  }
  panelhost::write_stdout(out);
}

}  // namespace

void add_vars_command(CLI::App& app) {
  auto args = std::make_shared<VarsArgs>();
  CLI::App* cmd = app.add_subcommand(
      "vars", "List the host variables the gauges read: name, token, hex, unit, range, readers");
  cmd->add_option("modules", args->modules, "Only the variables these modules read")
      ->type_name("MODULE");
  // The value is optional: --panel alone and --panel FILE are both accepted, and the callback
  // below tells them apart.
  cmd->add_option("--panel", args->panel_file,
                  "Only the variables the gauges of a panel read (without FILE the default panel)")
      ->expected(0, 1)
      ->type_name("[FILE]");
  cmd->add_flag("--json", args->json, "A JSON array instead of a table");
  cmd->add_flag("--pretty", args->pretty, "Indent the JSON");
  app::set_footer(cmd, "panelhost vars [MODULE... | --panel [FILE]] [--json [--pretty]]",

                  "Every name works wherever a variable is named: --var indicated_airspeed=250 is\n"
                  "--var 61=250. A derived name sets its variable from a feed author's unit:\n"
                  "--var com1_active_mhz=121.5 is --var com1_active_bcd=0x2150. Without MODULE or\n"
                  "--panel: every variable of the fourteen gauges.\n"
                  "\nExamples:\n"
                  "  panelhost vars compass\n"
                  "  panelhost vars radio_1 radio_2 --json --pretty\n"
                  "  panelhost vars --panel\n");
  cmd->callback(app::command_callback("vars", [cmd, args] {
    // Counts the option itself, because its value cannot show whether --panel was given without
    // FILE.
    args->panel = cmd->get_option("--panel")->count() > 0;
    // --panel without FILE leaves an empty value.
    if (args->panel_file && args->panel_file->empty()) args->panel_file.reset();
    // By now --panel alone means panel set and panel_file unset, which makes run use the default
    // panel; with FILE, both are set and that file is read.
    run(*args);
  }));
}
