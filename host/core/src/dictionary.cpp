#include "panelhost/dictionary.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <deque>
#include <nlohmann/json.hpp>
#include <vector>

#include "panelhost/error.h"
#include "panelhost/quote.h"

extern const unsigned char panelhost_variables_json[];
extern const std::size_t panelhost_variables_json_size;

namespace panelhost::dictionary {

namespace {

// The data file parsed once: the strings live in `text`, the records point
// into it.
struct Data {
  std::deque<std::string> text;
  std::deque<std::vector<std::string_view>> lists;
  std::vector<Variable> variables;
  std::vector<KeyEvent> key_events;

  std::string_view keep(const std::string& s) { return text.emplace_back(s); }
  std::span<const std::string_view> keep_list(const nlohmann::json& array) {
    auto& list = lists.emplace_back();
    for (const auto& item : array) list.push_back(keep(item.get<std::string>()));
    return list;
  }
};

Data load() {
  Data d;
  const auto* bytes = reinterpret_cast<const char*>(panelhost_variables_json);
  const auto doc = nlohmann::json::parse(bytes, bytes + panelhost_variables_json_size);
  for (const auto& v : doc.at("variables")) {
    Variable var;
    var.token = v.at("token").get<std::uint32_t>();
    var.name = d.keep(v.at("name").get<std::string>());
    var.unit = d.keep(v.at("unit").get<std::string>());
    var.description = d.keep(v.at("description").get<std::string>());
    var.min = v.at("range").at(0).get<double>();
    var.max = v.at("range").at(1).get<double>();
    var.motion =
        v.at("motion").get<std::string>() == "discrete" ? Motion::Discrete : Motion::Continuous;
    var.readers = d.keep_list(v.at("readers"));
    d.variables.push_back(var);
  }
  for (const auto& k : doc.at("key_events")) {
    KeyEvent event;
    event.id = k.at("id").get<ID32>();
    event.name = d.keep(k.at("name").get<std::string>());
    event.action = d.keep(k.at("action").get<std::string>());
    event.senders = d.keep_list(k.at("senders"));
    d.key_events.push_back(event);
  }
  std::sort(d.variables.begin(), d.variables.end(),
            [](const Variable& a, const Variable& b) { return a.token < b.token; });
  std::sort(d.key_events.begin(), d.key_events.end(),
            [](const KeyEvent& a, const KeyEvent& b) { return a.id < b.id; });
  return d;
}

const Data& data() {
  static const Data d = load();
  return d;
}

// Decimal or 0x-hex, the whole text, within 32 bits.
bool parse_number(std::string_view text, std::uint32_t& out) {
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) return false;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return ec == std::errc() && p == text.data() + text.size();
}

std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t up = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1] ? 1 : 0)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

// The closest of `names` to `text` when it is close enough to be a typo.
template <typename Range, typename Name>
std::string_view closest(std::string_view text, const Range& range, Name name) {
  if (text.size() > 64) return {};
  std::string_view best;
  std::size_t best_distance = std::max<std::size_t>(3, text.size() / 3) + 1;
  for (const auto& item : range) {
    const std::size_t d = edit_distance(text, name(item));
    if (d < best_distance) {
      best_distance = d;
      best = name(item);
    }
  }
  return best;
}

bool looks_numeric(std::string_view text) {
  return !text.empty() && text[0] >= '0' && text[0] <= '9';
}

}  // namespace

std::span<const Variable> variables() { return data().variables; }
std::span<const KeyEvent> key_events() { return data().key_events; }

const Variable* find_variable(std::uint32_t token) {
  const auto& v = data().variables;
  auto it = std::lower_bound(v.begin(), v.end(), token,
                             [](const Variable& a, std::uint32_t t) { return a.token < t; });
  return it != v.end() && it->token == token ? &*it : nullptr;
}

const Variable* find_variable(std::string_view name) {
  for (const Variable& v : data().variables) {
    if (v.name == name) return &v;
  }
  return nullptr;
}

const KeyEvent* find_key_event(ID32 id) {
  const auto& k = data().key_events;
  auto it =
      std::lower_bound(k.begin(), k.end(), id, [](const KeyEvent& a, ID32 i) { return a.id < i; });
  return it != k.end() && it->id == id ? &*it : nullptr;
}

const KeyEvent* find_key_event(std::string_view name) {
  for (const KeyEvent& k : data().key_events) {
    if (k.name == name) return &k;
  }
  return nullptr;
}

std::uint32_t resolve_variable(std::string_view text) {
  if (const Variable* v = find_variable(text)) return v->token;
  std::uint32_t token = 0;
  if (parse_number(text, token)) return token;
  std::string message;
  if (looks_numeric(text)) {
    message = "malformed token " + quote(text) +
              ": expected a decimal or 0x-hex number from 0 to 4294967295";
  } else {
    message = "unknown variable " + quote(text);
    const auto near = closest(text, data().variables, [](const Variable& v) { return v.name; });
    if (!near.empty()) message += " (did you mean " + std::string(near) + "?)";
    message += "; `panelhost vars` lists the names";
  }
  throw HostError(message);
}

ID32 resolve_key_event(std::string_view text) {
  if (const KeyEvent* k = find_key_event(text)) return k->id;
  std::uint32_t id = 0;
  if (parse_number(text, id)) return id;
  std::string message;
  if (looks_numeric(text)) {
    message = "malformed key event id " + quote(text) +
              ": expected a decimal or 0x-hex number from 0 to 4294967295";
  } else {
    message = "unknown key event " + quote(text);
    const auto near = closest(text, data().key_events, [](const KeyEvent& k) { return k.name; });
    if (!near.empty()) message += " (did you mean " + std::string(near) + "?)";
    message += "; `panelhost events` lists the names";
  }
  throw HostError(message);
}

std::string_view variable_name(std::uint32_t token) {
  const Variable* v = find_variable(token);
  return v != nullptr ? v->name : std::string_view();
}

std::string_view key_event_name(ID32 id) {
  const KeyEvent* k = find_key_event(id);
  return k != nullptr ? k->name : std::string_view();
}

std::string hex(std::uint32_t value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(value));
  return buf;
}

}  // namespace panelhost::dictionary
