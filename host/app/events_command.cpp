// panelhost events: the key events gauges send and what the host does.
#include <algorithm>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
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

namespace {

namespace app = panelhost::app;
namespace dict = panelhost::dictionary;

struct EventsArgs {
  std::vector<std::string> modules;
  bool json = false;
  bool pretty = false;
};

// Nothing is printed until the end, so a module that can't be found or probed throws before any
// output.
void run(const EventsArgs& a) {
  // Stays empty when no module is named, which the filter below takes as a request for every
  // event.
  std::set<std::string> wanted;
  // What each module named really sends, found by clicking its mouse areas:
  // an event the dictionary lacks, or does not list for it, is still shown.
  std::map<ID32, std::set<std::string>> probed;
  for (const auto& m : a.modules) {
    const auto path = app::module_path(m);
    const std::string deliverable = app::deliverable_of(path);
    wanted.insert(deliverable);
    // The map merges modules that send the same event into one entry with several senders, and
    // keeps the ids in ascending order.
    for (ID32 id : panelhost::probe_module(path).sends) probed[id].insert(deliverable);
  }
  std::vector<const dict::KeyEvent*> rows;
  for (const auto& k : dict::key_events()) {
    // A row is kept if no module was named, if a probe saw the event, or if the dictionary lists a
    // named module as a sender. The last case keeps events that the probing clicks didn't trigger.
    if (wanted.empty() || probed.count(k.id) != 0 ||
        std::any_of(k.senders.begin(), k.senders.end(),
                    [&](auto s) { return wanted.count(std::string(s)); })) {
      rows.push_back(&k);
    }
  }
  // Sent events without a dictionary entry, which the loop above can't find. With no modules named
  // nothing is probed, so this is empty too.
  std::vector<std::pair<ID32, std::string>> unknown;
  for (const auto& [id, senders] : probed) {
    if (dict::find_key_event(id) == nullptr) unknown.emplace_back(id, app::join(senders));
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
      // For known events the senders are the dictionary's, even where a probe found another one.
      j["senders"] = std::vector<std::string>(k->senders.begin(), k->senders.end());
      all.push_back(j);
    }
    for (const auto& [id, senders] : unknown) {
      nlohmann::ordered_json j;
      j["name"] = nullptr;
      j["id"] = id;
      j["hex"] = dict::hex(id);
      j["action"] = "not in the dictionary";
      // Uses the set from probed, not the joined text in senders, so that JSON gets an array as it
      // does for known events.
      j["senders"] = probed[id];
      all.push_back(j);
    }
    // An indent of -1 puts the whole array on one line.
    out = all.dump(a.pretty ? 2 : -1) + "\n";
  } else {
    app::Table t({"NAME", "ID", "HEX", "SENDERS", "HOST ACTION"});
    for (const auto* k : rows) {
      const std::string senders = app::join(k->senders);
      t.add({std::string(k->name), std::to_string(k->id), dict::hex(k->id), senders,
             k->action.empty() ? "(logged only)" : std::string(k->action)});
    }
    for (const auto& [id, senders] : unknown) {
      t.add({std::to_string(id) + " (not in the dictionary)", std::to_string(id), dict::hex(id),
             senders, "(logged only)"});
    }
    out = t.str();
  }
  panelhost::write_stdout(out);
}

}  // namespace

void add_events_command(CLI::App& app) {
  // The callback runs during parsing, after this function has returned. The options write into
  // this object and the lambda shares its ownership, which keeps it alive until then.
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
