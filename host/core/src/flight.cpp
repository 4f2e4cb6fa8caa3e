#include "panelhost/flight.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "panelhost/dictionary.h"
#include "panelhost/error.h"
#include "panelhost/files.h"
#include "panelhost/quote.h"
#include "panelhost/scenario.h"

namespace panelhost {

namespace {

// Raw text from the file, quoted short and safe.
std::string q(std::string_view s) { return quote(s); }

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (;;) {
    const auto at = s.find(sep);
    out.push_back(trim(s.substr(0, at)));
    if (at == std::string_view::npos) return out;
    s.remove_prefix(at + 1);
  }
}

bool parse_int(std::string_view text, int& out) {
  if (text.empty()) return false;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out, 10);
  return ec == std::errc() && p == text.data() + text.size();
}

// A time in seconds: a finite decimal number, 0 or above.
double parse_time(std::string_view text) {
  double t = 0;
  try {
    t = parse_value(text);
  } catch (const HostError&) {
    throw HostError("malformed time " + q(text) + ": expected seconds, 0 or more");
  }
  if (!std::isfinite(t) || t < 0) {
    throw HostError("malformed time " + q(text) + ": expected seconds, 0 or more");
  }
  if (t > MAX_FLIGHT_TIME) {
    throw HostError("time " + q(text) + " is after the latest a flight may have (" +
                    std::to_string(static_cast<int>(MAX_FLIGHT_TIME)) + " s, a day)");
  }
  return t;
}

// Removes a comment: '#' to the end of the line.
std::string_view strip_comment(std::string_view line) {
  const auto hash = line.find('#');
  return trim(hash == std::string_view::npos ? line : line.substr(0, hash));
}

FlightEvent parse_click(std::string_view text, std::string_view body) {
  FlightEvent e;
  e.kind = FlightEvent::Kind::Click;
  auto parts = split(body, ':');
  const std::string usage = "malformed click " + q(text) +
                            ": expected click:[GAUGE:]X,Y with an optional :held or :right";
  if (!parts.empty() && parts.size() >= 2 && (parts.back() == "held" || parts.back() == "right")) {
    e.click = parts.back() == "held" ? Click::LeftHeld : Click::Right;
    parts.pop_back();
  }
  if (parts.size() == 2) {
    e.gauge = std::string(parts[0]);
    if (e.gauge.empty()) throw HostError(usage);
    parts.erase(parts.begin());
  }
  if (parts.size() != 1) throw HostError(usage);
  const auto xy = split(parts[0], ',');
  if (xy.size() != 2 || !parse_int(xy[0], e.x) || !parse_int(xy[1], e.y)) throw HostError(usage);
  return e;
}

}  // namespace

FlightEvent parse_flight_event(std::string_view text) {
  FlightEvent e;
  if (text.starts_with("click:")) {
    e = parse_click(text, text.substr(6));
  } else if (text.starts_with("named:")) {
    auto [name, value] = parse_named_assignment(text.substr(6));
    e.kind = FlightEvent::Kind::Named;
    e.name = std::move(name);
    e.named_value = value;
  } else if (text.starts_with("key:")) {
    e.kind = FlightEvent::Kind::Key;
    std::string_view body = text.substr(4);
    const auto eq = body.find('=');
    if (eq != std::string_view::npos) {
      const FLOAT64 arg = parse_value(body.substr(eq + 1));
      if (!(arg >= 0 && arg <= 4294967295.0) || arg != std::floor(arg)) {
        throw HostError("malformed key event argument in " + q(text) +
                        ": expected a whole number from 0 to 4294967295");
      }
      e.key_arg = static_cast<std::uint32_t>(arg);
      body = body.substr(0, eq);
    }
    e.key = dictionary::resolve_key_event(body);
  } else if (text.starts_with("set:")) {
    e.kind = FlightEvent::Kind::Set;
    const std::string_view body = text.substr(4);
    const auto eq = body.find('=');
    if (eq == std::string_view::npos) {
      throw HostError("malformed setting " + q(text) + ": expected set:VARIABLE=VALUE");
    }
    const auto all = parse_var_assignments(body);
    e.token = all.front().first;
    e.value = all.front().second;
  } else {
    throw HostError(
        "unknown event " + q(text) +
        ": expected click:..., named:NAME=VALUE, key:EVENT[=ARG] or set:VARIABLE=VALUE");
  }
  e.text = std::string(text);
  return e;
}

std::optional<FLOAT64> FlightTrack::value_at(double t) const {
  if (keys.empty() || t < keys.front().first) return std::nullopt;
  // The last keyframe at or before t.
  auto after = std::upper_bound(keys.begin(), keys.end(), t,
                                [](double v, const auto& k) { return v < k.first; });
  const auto& [t0, v0] = *std::prev(after);
  if (stepped || after == keys.end()) return v0;
  const auto& [t1, v1] = *after;
  if (!std::isfinite(v0) || !std::isfinite(v1)) return v0;
  const double f = (t - t0) / (t1 - t0);
  return v0 + (v1 - v0) * f;
}

double Flight::duration() const {
  double d = 0;
  for (const auto& track : tracks) {
    if (!track.keys.empty()) d = std::max(d, track.keys.back().first);
  }
  if (!events.empty()) d = std::max(d, events.back().time);
  return d;
}

std::vector<std::pair<std::uint32_t, FLOAT64>> Flight::values_at(double t) const {
  std::vector<std::pair<std::uint32_t, FLOAT64>> out;
  out.reserve(tracks.size());
  for (const auto& track : tracks) {
    if (auto v = track.value_at(t)) out.emplace_back(track.token, *v);
  }
  return out;
}

std::span<const FlightEvent> Flight::events_between(double from, double to) const {
  auto first = std::upper_bound(events.begin(), events.end(), from,
                                [](double v, const FlightEvent& e) { return v < e.time; });
  auto last = std::upper_bound(first, events.end(), to,
                               [](double v, const FlightEvent& e) { return v < e.time; });
  return {first, last};
}

const FlightTrack* Flight::track(std::uint32_t token) const {
  for (const auto& t : tracks) {
    if (t.token == token) return &t;
  }
  return nullptr;
}

Flight parse_flight(std::string_view text, const std::string& file_name) {
  Flight flight;
  flight.name = file_name;
  // Token -> index in flight.tracks, and the line where each was named.
  std::map<std::uint32_t, std::size_t> by_token;
  std::map<std::uint32_t, int> named_at;
  std::vector<std::size_t> columns;  // of the current table: track indices
  // A column of a derived name: the conversion, and the track of its second
  // variable when it has one (adf_frequency_khz), else npos.
  std::vector<const dictionary::Derived*> column_derived;
  std::vector<std::size_t> column_second;
  int table_line = 0;
  double last_row_time = -1;
  double last_event_time = 0;
  int line_number = 0;
  auto fail = [&](const std::string& what) -> HostError {
    return HostError(file_name + ":" + std::to_string(line_number) + ": " + what);
  };

  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a byte-order mark
  while (!text.empty()) {
    ++line_number;
    const auto nl = text.find('\n');
    const std::string_view raw = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    const std::string_view line = strip_comment(raw);
    if (line.empty()) continue;

    try {
      if (line.front() == '@') {
        // @TIME EVENT...
        std::istringstream words{std::string(line.substr(1))};
        std::string word;
        words >> word;
        const double t = parse_time(word);
        if (t < last_event_time) {
          throw HostError("event time " + word + " is earlier than the event before it");
        }
        last_event_time = t;
        bool any = false;
        while (words >> word) {
          FlightEvent e = parse_flight_event(word);
          e.time = t;
          e.line = line_number;
          std::vector<std::pair<std::uint32_t, FLOAT64>> all;
          // A derived name may set two variables (adf_frequency_khz): one
          // event each, at the same time, both carrying the text as written.
          if (e.kind == FlightEvent::Kind::Set) all = parse_var_assignments(word.substr(4));
          flight.events.push_back(e);
          for (std::size_t i = 1; i < all.size(); ++i) {
            e.token = all[i].first;
            e.value = all[i].second;
            flight.events.push_back(e);
          }
          any = true;
        }
        if (!any) throw HostError("no event after '@" + std::to_string(t) + "'");
        continue;
      }

      const auto cells = split(line, ',');
      if (cells[0] == "time") {
        // A new table.
        if (cells.size() < 2) throw HostError("a table needs at least one variable after 'time'");
        columns.clear();
        column_derived.clear();
        column_second.clear();
        table_line = line_number;
        last_row_time = -1;
        for (std::size_t c = 1; c < cells.size(); ++c) {
          if (cells[c].empty()) throw HostError("column " + std::to_string(c + 1) + " has no name");
          // NAME, NAME:step or NAME:linear (how the column moves, where the
          // dictionary's own choice does not suit the flight).
          std::string_view name = cells[c];
          std::optional<bool> stepped;
          if (const auto colon = name.rfind(':'); colon != std::string_view::npos) {
            const std::string_view how = name.substr(colon + 1);
            if (how == "step") {
              stepped = true;
            } else if (how == "linear") {
              stepped = false;
            } else {
              throw HostError("column " + q(cells[c]) +
                              ": expected NAME, NAME:step or NAME:linear");
            }
            name = name.substr(0, colon);
          }
          const dictionary::Derived* derived = dictionary::find_derived(name);
          std::vector<std::uint32_t> tokens;
          if (derived != nullptr) {
            // The tokens the conversion writes, from a value in range.
            dictionary::Converted probe;
            std::string why;
            dictionary::to_raw(*derived, derived->min, probe, why);
            for (std::size_t i = 0; i < probe.count; ++i) tokens.push_back(probe.raw[i].token);
          } else {
            tokens.push_back(dictionary::resolve_variable(name));
          }
          column_derived.push_back(derived);
          column_second.push_back(std::string::npos);
          for (std::size_t i = 0; i < tokens.size(); ++i) {
            const std::uint32_t token = tokens[i];
            if (auto seen = named_at.find(token); seen != named_at.end()) {
              throw HostError("variable " + q(name) + " already has a column (line " +
                              std::to_string(seen->second) + ")");
            }
            named_at[token] = line_number;
            FlightTrack track;
            track.token = token;
            track.column = std::string(cells[c]);
            const auto* var = dictionary::find_variable(token);
            track.stepped =
                stepped.value_or(var != nullptr && var->motion == dictionary::Motion::Discrete);
            by_token[token] = flight.tracks.size();
            if (i == 0) {
              columns.push_back(flight.tracks.size());
            } else {
              column_second.back() = flight.tracks.size();
            }
            flight.tracks.push_back(std::move(track));
          }
        }
        continue;
      }

      if (table_line == 0) {
        throw HostError("a keyframe before any 'time,...' header line");
      }
      if (cells.size() != columns.size() + 1) {
        throw HostError("expected " + std::to_string(columns.size() + 1) +
                        " cells as in the header (line " + std::to_string(table_line) +
                        "), found " + std::to_string(cells.size()));
      }
      const double t = parse_time(cells[0]);
      if (t <= last_row_time) {
        throw HostError("time " + std::string(cells[0]) +
                        " is not later than the keyframe before it");
      }
      last_row_time = t;
      for (std::size_t c = 0; c < columns.size(); ++c) {
        const std::string_view cell = cells[c + 1];
        if (cell.empty()) continue;
        FlightTrack& track = flight.tracks[columns[c]];
        FLOAT64 v = 0;
        try {
          v = parse_value(cell);
        } catch (const HostError& e) {
          throw HostError(std::string(e.what()) + " in column " + q(track.column));
        }
        if (const dictionary::Derived* derived = column_derived[c]) {
          dictionary::Converted raw;
          std::string why;
          if (!dictionary::to_raw(*derived, v, raw, why)) {
            throw HostError(why + " in column " + q(track.column));
          }
          track.keys.emplace_back(t, raw.raw[0].value);
          if (raw.count > 1) flight.tracks[column_second[c]].keys.emplace_back(t, raw.raw[1].value);
          continue;
        }
        track.keys.emplace_back(t, v);
      }
    } catch (const HostError& e) {
      // Errors from the helpers name only the text; give them the place.
      const std::string what = e.what();
      if (what.starts_with(file_name + ":")) throw;
      throw fail(what);
    }
  }
  if (flight.tracks.empty() && flight.events.empty()) {
    line_number = std::max(line_number, 1);
    throw fail("no keyframes and no events: not a flight");
  }
  // Columns that never got a value are allowed (a table being written), but
  // they set nothing.
  std::erase_if(flight.tracks, [](const FlightTrack& t) { return t.keys.empty(); });
  std::stable_sort(flight.events.begin(), flight.events.end(),
                   [](const FlightEvent& a, const FlightEvent& b) { return a.time < b.time; });
  return flight;
}

Flight load_flight(const std::string& name_or_path) {
  for (std::string_view name : builtin_flight_names()) {
    if (name == name_or_path) return builtin_flight(name);
  }
  std::error_code ec;
  if (!std::filesystem::exists(name_or_path, ec)) {
    std::string names;
    for (std::string_view name : builtin_flight_names()) {
      names += (names.empty() ? "" : ", ") + std::string(name);
    }
    throw HostError("cannot read flight " + q(name_or_path) +
                    ": not a file, and not a built-in flight (" + names + ")");
  }
  // A regular file of bounded size only (a device or a FIFO would never end).
  return parse_flight(read_input_file(name_or_path, "flight"), name_or_path);
}

Flight builtin_flight(std::string_view name) {
  return parse_flight(builtin_flight_text(name), std::string(name));
}

}  // namespace panelhost
