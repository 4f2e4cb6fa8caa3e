#include "panelhost/inspect.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "panelhost/error.h"
#include "panelhost/scenario.h"

namespace panelhost {

namespace {

using json = nlohmann::ordered_json;

json number(FLOAT64 v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  return v;
}

}  // namespace

std::string inspect_json(const Host& host, const Gauge& gauge) {
  json out;
  out["module"] = gauge.module().name();
  const char* gauge_name = gauge.header().gauge_name;
  out["gauge"] = gauge_name != nullptr ? gauge_name : "";
  out["size"] = json::array({gauge.width(), gauge.height()});
  json named = json::object();
  for (const auto& [name, storage] : host.named_variables()) named[name] = *storage;
  out["named"] = named;
  json elements = json::array();
  for (const ElementState& s : gauge.elements()) {
    json e;
    e["index"] = s.index;
    if (s.header->name != nullptr) e["name"] = s.header->name;
    e["kind"] = kind_name(s.kind);
    e["bitmap"] = s.header->resource_id;
    e["position"] = json::array({s.header->position.x, s.header->position.y});
    e["flags"] = s.header->image_flags;
    e["hidden"] = (s.header->image_flags & IMAGE_HIDDEN) != 0;
    e["bright"] = (s.header->image_flags & IMAGE_BRIGHT) != 0;
    json values = json::array();
    for (int i = 0; i < s.value_count; ++i) values.push_back(number(s.values[i]));
    e["values"] = values;
    if (s.kind == ElementKind::String) {
      e["text"] = std::string(s.text.data());
    } else {
      e["text"] = nullptr;
    }
    elements.push_back(e);
  }
  out["elements"] = elements;
  json keys = json::array();
  for (const KeyEvent& k : host.key_events()) keys.push_back({{"id", k.id}, {"arg", k.arg}});
  out["key_events"] = keys;
  json sounds = json::array();
  for (const SoundCall& c : host.sounds()) sounds.push_back({{"file", c.file}, {"flags", c.flags}});
  out["sounds"] = sounds;
  // Texts come from modules: replace invalid UTF-8 rather than fail.
  return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

void run_inspect(int argc, const char* const* argv, std::string& out) {
  std::string module;
  Scenario scenario;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    auto take_value = [&](std::string_view option) -> std::string_view {
      if (auto eq = arg.find('='); eq != std::string_view::npos && arg.starts_with("--")) {
        return arg.substr(eq + 1);
      }
      if (i + 1 >= argc) throw HostError(std::string(option) + " needs a value");
      return argv[++i];
    };
    if (arg == "--var" || arg.starts_with("--var=")) {
      scenario.vars.push_back(parse_var_assignment(take_value("--var")));
    } else if (arg == "--named" || arg.starts_with("--named=")) {
      scenario.named.push_back(parse_named_assignment(take_value("--named")));
    } else if (arg.starts_with("-") && arg.size() > 1) {
      throw HostError("unknown option '" + std::string(arg) + "'");
    } else if (module.empty()) {
      module = std::string(arg);
    } else {
      scenario.steps.push_back(parse_step(arg));
    }
  }
  if (module.empty()) {
    throw HostError(
        "usage: panelhost inspect MODULE [--var TOKEN=VALUE]... [--named NAME=VALUE]... [STEP]...");
  }
  auto path = resolve_module(module);
  Host host;
  auto gauge = host.load(path);
  apply_initial(host, scenario);
  run_steps(host, *gauge, scenario.steps);
  out = inspect_json(host, *gauge);
  out += '\n';
}

}  // namespace panelhost
