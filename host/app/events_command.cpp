// panelhost events: the key events gauges send and what the host does.
#include <algorithm>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "commands.h"
#include "options.h"
#include "panelhost/dictionary.h"
#include "panelhost/error.h"
#include "panelhost/output.h"
#include "table.h"

namespace {

namespace app = panelhost::app;
namespace dict = panelhost::dictionary;

struct EventsArgs {
  std::vector<std::string> modules;
  bool json = false;
  bool pretty = false;
};

void run(const EventsArgs& a) {
  std::set<std::string> wanted;
  for (const auto& m : a.modules) wanted.insert(app::deliverable_of(app::module_path(m)));
  std::vector<const dict::KeyEvent*> rows;
  for (const auto& k : dict::key_events()) {
    if (wanted.empty() || std::any_of(k.senders.begin(), k.senders.end(),
                                      [&](auto s) { return wanted.count(std::string(s)); })) {
      rows.push_back(&k);
    }
  }
  std::string out;
  if (a.json) {
    auto all = nlohmann::ordered_json::array();
    for (const auto* k : rows) {
      nlohmann::ordered_json j;
      j["name"] = k->name;
      j["id"] = k->id;
      j["hex"] = dict::hex(k->id);
      j["action"] = k->action;
      j["senders"] = std::vector<std::string>(k->senders.begin(), k->senders.end());
      all.push_back(j);
    }
    out = all.dump(a.pretty ? 2 : -1) + "\n";
  } else {
    app::Table t({"NAME", "ID", "HEX", "SENDERS", "HOST ACTION"});
    for (const auto* k : rows) {
      std::string senders;
      for (auto s : k->senders) senders += (senders.empty() ? "" : ",") + std::string(s);
      t.add({std::string(k->name), std::to_string(k->id), dict::hex(k->id), senders,
             k->action.empty() ? "(logged only)" : std::string(k->action)});
    }
    out = t.str();
  }
  panelhost::write_stdout(out);
}

}  // namespace

void add_events_command(CLI::App& app) {
  auto args = std::make_shared<EventsArgs>();
  CLI::App* cmd = app.add_subcommand(
      "events", "List the key events the gauges send and what the host does with each");
  cmd->add_option("modules", args->modules, "Only the events these modules send")
      ->type_name("MODULE");
  cmd->add_flag("--json", args->json, "A JSON array instead of a table");
  cmd->add_flag("--pretty", args->pretty, "Indent the JSON");
  app::set_footer(cmd, "panelhost events [MODULE...] [--json [--pretty]]",

                  "\nExamples:\n"
                  "  panelhost events\n"
                  "  panelhost events radio_1 --json\n");
  cmd->callback(app::command_callback("events", [args] { run(*args); }));
}
