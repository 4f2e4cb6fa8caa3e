/*
 * Reports what hosted gauges hold and do as JSON: a full snapshot of one gauge or a whole panel,
 * or a trace line holding mainly what changed since the line before. Watch hooks the host's read
 * and bind callbacks to learn which variables each gauge uses, and the probe combines it with a
 * short run and test clicks to list a module's needs. The reports only read state, so element
 * values are those of the last update, and a gauge must have been cycled for them to be current.
 */
#include "panelhost/inspect.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "panelhost/dictionary.h"
#include "panelhost/error.h"
#include "panelhost/key_events.h"

namespace panelhost {

namespace {

using json = nlohmann::ordered_json;
namespace dict = dictionary;

// JSON has no notation for NaN or infinity, so these become the strings "nan", "inf" and "-inf"
// instead of being lost as null.
json number(FLOAT64 v) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  return v;
}

// An indent of -1 puts the whole document on one line, which keeps each compact trace record to a
// single line.
std::string dump(const json& j, bool pretty) {
  // Texts come from modules: replace invalid UTF-8 rather than fail.
  return j.dump(pretty ? 2 : -1, ' ', false, json::error_handler_t::replace);
}

json variable(std::uint32_t token) {
  json v;
  v["token"] = token;
  v["hex"] = dict::hex(token);
  v["name"] = dict::variable_name(token);
  if (dict::find_variable(token) == nullptr) v["note"] = "not in the dictionary";
  return v;
}

// The source variables of an element, in the order the host refreshes them.
json sources(const ElementState& s) {
  std::vector<const MODULE_VAR*> vars;
  ELEMENT_HEADER* e = s.header;
  switch (s.kind) {
    case ElementKind::StaticImage:
      break;
    case ElementKind::Needle:
      vars.push_back(&reinterpret_cast<ELEMENT_NEEDLE*>(e)->source);
      break;
    case ElementKind::String:
      for (const auto& v : reinterpret_cast<ELEMENT_STRING*>(e)->source) vars.push_back(&v);
      break;
    case ElementKind::Slider: {
      auto* sl = reinterpret_cast<ELEMENT_SLIDER*>(e);
      vars = {&sl->source_x, &sl->source_y};
      break;
    }
    case ElementKind::Icon:
      vars.push_back(&reinterpret_cast<ELEMENT_ICON*>(e)->source);
      break;
    case ElementKind::MovingImage: {
      auto* mi = reinterpret_cast<ELEMENT_MOVING_IMAGE*>(e);
      vars = {&mi->source_x, &mi->source_y};
      break;
    }
    case ElementKind::Sprite: {
      auto* sp = reinterpret_cast<ELEMENT_SPRITE*>(e);
      vars = {&sp->source_x, &sp->source_y, &sp->source_rotation};
      break;
    }
  }
  json out = json::array();
  // Token 0 means the slot has no variable, so it is left out, just as the host skips it when
  // refreshing.
  for (const MODULE_VAR* v : vars) {
    if (v->token != 0) out.push_back(variable(v->token));
  }
  return out;
}

json element_json(const ElementState& s) {
  json e;
  e["index"] = s.index;
  if (s.header->name != nullptr) e["name"] = s.header->name;
  e["kind"] = kind_name(s.kind);
  e["bitmap"] = s.header->resource_id;
  e["bitmap_hex"] = dict::hex(static_cast<std::uint32_t>(s.header->resource_id));
  e["position"] = json::array({s.header->position.x, s.header->position.y});
  e["flags"] = s.header->image_flags;
  e["flags_hex"] = dict::hex(s.header->image_flags);
  e["hidden"] = (s.header->image_flags & IMAGE_HIDDEN) != 0;
  e["bright"] = (s.header->image_flags & IMAGE_BRIGHT) != 0;
  json src = sources(s);
  if (!src.empty()) e["sources"] = src;
  json values = json::array();
  // Only the first value_count entries were set by the last update; a static image therefore gives
  // an empty array.
  for (int i = 0; i < s.value_count; ++i) values.push_back(number(s.values[i]));
  e["values"] = values;
  // An empty string element gives "", while other kinds give null, so a reader can tell the two
  // apart. The text ends at the first zero byte of the buffer.
  if (s.kind == ElementKind::String) {
    e["text"] = std::string(s.text.data());
  } else {
    e["text"] = nullptr;
  }
  return e;
}

json named_json(const Host& host) {
  json named = json::object();
  for (const auto& [name, storage] : host.named_variables()) named[name] = *storage;
  return named;
}

json gauge_json(const Host& host, const Gauge& gauge, const Watch* watch) {
  json out;
  out["module"] = gauge.module().name();
  const char* gauge_name = gauge.header().gauge_name;
  out["gauge"] = gauge_name != nullptr ? gauge_name : "";
  out["size"] = json::array({gauge.width(), gauge.height()});
  out["named"] = named_json(host);
  // Without a watch there is no "variables" field at all. Values come from host.var, which does
  // not trigger on_read, so making a report never adds to the recorded reads.
  if (watch != nullptr) {
    json vars = json::array();
    for (std::uint32_t token : watch->reads_of(&gauge)) {
      json v = variable(token);
      v["value"] = number(host.var(token));
      vars.push_back(v);
    }
    out["variables"] = vars;
  }
  json elements = json::array();
  for (const ElementState& s : gauge.elements()) elements.push_back(element_json(s));
  out["elements"] = elements;
  return out;
}

// A key event; `key_of` names its sender (empty: no "gauge" field).
template <typename KeyOf>
json key_event_json(const KeyEvent& k, KeyOf key_of) {
  json j;
  j["id"] = k.id;
  j["hex"] = dict::hex(k.id);
  j["name"] = dict::key_event_name(k.id);
  if (dict::find_key_event(k.id) == nullptr) j["note"] = "not in the dictionary";
  j["arg"] = k.arg;
  const std::string sender = key_of(k.sender);
  if (!sender.empty()) j["gauge"] = sender;
  const KeyAction* action = find_key_action(k.id);
  const dict::KeyEvent* known = dict::find_key_event(k.id);
  // The dictionary's description wins over the name of the host's own action; with neither, the
  // field is an empty string.
  j["action"] = known != nullptr ? std::string(known->action)
                                 : (action != nullptr ? std::string(action->name) : "");
  if (!k.changed.empty()) {
    json changed = json::object();
    for (const auto& [token, value] : k.changed) {
      const auto name = dict::variable_name(token);
      // A variable without a name is listed under its decimal token. If the action wrote the same
      // variable twice, the later value replaces the earlier one.
      changed[name.empty() ? std::to_string(token) : std::string(name)] = number(value);
    }
    j["changed"] = changed;
  }
  return j;
}

template <typename KeyOf>
json sound_json(const SoundCall& c, KeyOf key_of) {
  json j = {{"file", c.file}, {"flags", c.flags}, {"flags_hex", dict::hex(c.flags)}};
  const std::string sender = key_of(c.gauge);
  if (!sender.empty()) j["gauge"] = sender;
  return j;
}

}  // namespace

// The hooks capture this, so the object must stay in place while they are set, and the host must
// outlive it. The host has one slot for each hook: a second Watch on the same host replaces the
// first. Reads made while no gauge is current are filed under a null gauge.
Watch::Watch(Host& host) : host_(host) {
  host.on_read = [this](std::uint32_t token) {
    reads_.insert(token);
    by_gauge_[host_.current_gauge].insert(token);
  };
  host.on_bind = [this](const char* name) { bound_.insert(name); };
}

// The hooks would otherwise call into a destroyed object at the next lookup or bind.
Watch::~Watch() {
  host_.on_read = nullptr;
  host_.on_bind = nullptr;
}

// As many mouse areas as the host looks through (host.cpp).
constexpr std::size_t kProbeMouseRects = 4096;

// Needs the active slot for its own host, so any other host must be suspended first or the
// constructor throws. Leaving the inner block destroys the gauge before the watch, and both before
// the host. Results are gathered before that, so events sent while the gauge is killed are not
// included.
ModuleUse probe_module(const std::filesystem::path& path) {
  Host host;
  ModuleUse use;
  {
    Watch watch(host);
    auto gauge = host.load(path);
    // Set after loading, so the initialize steps still see the earlier value and the cycles below
    // run with 1.
    host.set_named("display", 1);
    gauge->cycle();
    gauge->cycle();
    const MOUSERECT* rects = gauge->header().mouse_rects;
    for (std::size_t i = 0;
         rects != nullptr && i < kProbeMouseRects && rects[i].type != MOUSE_RECT_EOL; ++i) {
      const MOUSERECT& r = rects[i];
      if (r.type != MOUSE_RECT_CHILD) continue;
      // Clicks the middle of the area: x 10 with width 5 gives 12, inside the box. Since the host
      // picks the first match, an earlier area that covers this point receives the click instead.
      const int x = r.box.x + r.box.width / 2;
      const int y = r.box.y + r.box.height / 2;
      for (Click kind : {Click::Left, Click::LeftHeld, Click::Right}) {
        // A handled click can change what the gauge does next, so one more cycle records the reads
        // and events that follow from it.
        if (gauge->click(x, y, kind)) gauge->cycle();
      }
    }
    for (const auto& e : host.key_events()) use.sends.insert(e.id);
    use.reads = watch.reads();
    use.named = watch.bound_names();
  }
  return use;
}

// Returns a reference, so a gauge with no recorded reads gets a shared empty set that outlives the
// call.
const std::set<std::uint32_t>& Watch::reads_of(const Gauge* gauge) const {
  static const std::set<std::uint32_t> none;
  auto it = by_gauge_.find(gauge);
  return it == by_gauge_.end() ? none : it->second;
}

// With a single gauge the sender is obvious, so no_key returns an empty string and the "gauge"
// field is dropped from events and sounds.
std::string inspect_json(const Host& host, const Gauge& gauge, const Watch* watch, bool pretty) {
  json out = gauge_json(host, gauge, watch);
  auto no_key = [](const Gauge*) { return std::string(); };
  json keys = json::array();
  for (const KeyEvent& k : host.key_events()) keys.push_back(key_event_json(k, no_key));
  out["key_events"] = keys;
  json sounds = json::array();
  for (const SoundCall& c : host.sounds()) sounds.push_back(sound_json(c, no_key));
  out["sounds"] = sounds;
  return dump(out, pretty);
}

std::string inspect_panel_json(const Host& host, std::span<const InspectedGauge> gauges,
                               const std::string& panel_file, const Watch* watch, bool pretty) {
  // A sender that is not among the listed gauges, or is null, yields an empty key, and its event
  // appears without a "gauge" field.
  auto key_of = [&](const Gauge* g) {
    for (const auto& i : gauges) {
      if (i.gauge == g) return i.key;
    }
    return std::string();
  };
  json out;
  out["panel"] = panel_file;
  json all = json::object();
  for (const auto& i : gauges) {
    json g;
    g["deliverable"] = i.deliverable;
    const json body = gauge_json(host, *i.gauge, watch);
    // The fields are copied one by one so that "deliverable" stays first; the ordered JSON type
    // keeps insertion order.
    for (const auto& [k, v] : body.items()) g[k] = v;
    all[i.key] = g;
  }
  out["gauges"] = all;
  json keys = json::array();
  for (const KeyEvent& k : host.key_events()) keys.push_back(key_event_json(k, key_of));
  out["key_events"] = keys;
  json sounds = json::array();
  for (const SoundCall& c : host.sounds()) sounds.push_back(sound_json(c, key_of));
  out["sounds"] = sounds;
  return dump(out, pretty);
}

// last_ runs parallel to gauges_: entry g holds the previous snapshots of gauge g.
Trace::Trace(std::vector<InspectedGauge> gauges) : gauges_(std::move(gauges)) {
  last_.resize(gauges_.size());
}

std::string Trace::line(const Host& host, int cycle, bool pretty) {
  json out;
  out["cycle"] = cycle;
  // A lone gauge with an empty key puts its elements at the top level, even when none changed.
  // Otherwise elements are grouped under gauge keys and unchanged gauges are left out.
  const bool single = gauges_.size() == 1 && gauges_[0].key.empty();
  json changes = json::object();
  for (std::size_t g = 0; g < gauges_.size(); ++g) {
    const auto& elements = gauges_[g].gauge->elements();
    auto& last = last_[g];
    last.resize(elements.size());
    json changed = json::array();
    for (std::size_t i = 0; i < elements.size(); ++i) {
      const ElementState& s = elements[i];
      ElementSnapshot now;
      // Values are compared as JSON text, not as numbers. NaN never equals itself, so a numeric
      // comparison would report a value stuck at NaN on every line; as "nan" it counts as
      // unchanged.
      for (int v = 0; v < s.value_count; ++v) now.values.push_back(number(s.values[v]).dump());
      now.text = s.kind == ElementKind::String ? std::string(s.text.data()) : std::string();
      now.hidden = (s.header->image_flags & IMAGE_HIDDEN) != 0;
      now.bright = (s.header->image_flags & IMAGE_BRIGHT) != 0;
      now.seen = true;
      ElementSnapshot& before = last[i];
      json e;
      // One changed value writes the whole list: if only a sprite's rotation moves, x and y are
      // repeated, so positions in the array keep their meaning.
      if (!before.seen || before.values != now.values) {
        json values = json::array();
        for (int v = 0; v < s.value_count; ++v) values.push_back(number(s.values[v]));
        e["values"] = values;
      }
      if (s.kind == ElementKind::String && (!before.seen || before.text != now.text)) {
        e["text"] = now.text;
      }
      if (!before.seen || before.hidden != now.hidden) e["hidden"] = now.hidden;
      if (!before.seen || before.bright != now.bright) e["bright"] = now.bright;
      // Replaces the stored snapshot only after all comparisons, because before refers to that
      // stored entry.
      before = std::move(now);
      if (e.empty()) continue;
      // Built only for an element with changes, so that index and name come ahead of the changed
      // fields.
      json head;
      head["index"] = s.index;
      if (s.header->name != nullptr) head["name"] = s.header->name;
      for (auto& [k, v] : e.items()) head[k] = v;
      changed.push_back(head);
    }
    if (single) {
      out["elements"] = changed;
    } else if (!changed.empty()) {
      changes[gauges_[g].key] = changed;
    }
  }
  if (!single) out["gauges"] = changes;
  json named = json::object();
  for (const auto& [name, storage] : host.named_variables()) {
    auto it = named_.find(name);
    // Lists a named variable when it is new to the trace or its value differs from the last line,
    // so the first line shows them all.
    if (it == named_.end() || it->second != *storage) named[name] = *storage;
    named_[name] = *storage;
  }
  if (!named.empty()) out["named"] = named;
  auto key_of = [&](const Gauge* gauge) {
    if (single) return std::string();
    for (const auto& i : gauges_) {
      if (i.gauge == gauge) return i.key;
    }
    return std::string();
  };
  json keys = json::array();
  // Only entries added since the last line are written: with 3 seen and 5 logged, those at indexes
  // 3 and 4. This relies on the host's logs growing, not being cleared, between lines.
  for (std::size_t i = key_events_seen_; i < host.key_events().size(); ++i) {
    keys.push_back(key_event_json(host.key_events()[i], key_of));
  }
  key_events_seen_ = host.key_events().size();
  if (!keys.empty()) out["key_events"] = keys;
  json sounds = json::array();
  for (std::size_t i = sounds_seen_; i < host.sounds().size(); ++i) {
    sounds.push_back(sound_json(host.sounds()[i], key_of));
  }
  sounds_seen_ = host.sounds().size();
  if (!sounds.empty()) out["sounds"] = sounds;
  return dump(out, pretty);
}

}  // namespace panelhost
