/*
 * Turns flight text into keyframe tracks and timed events, then answers which values hold at a
 * time and which events fall within a stretch of time. Parser does the checking for both ways in:
 * parse_flight keeps all events in memory, while load_flight goes once over a large file, keeps
 * the tables and notes offsets in a FlightEventFile. FlightEvents serves both kinds, by binary
 * search in memory or through Stream, which seeks to a noted offset and parses lines again. Both
 * return events after `from` and up to `to`, so consecutive steps deliver no event twice.
 */
#include "panelhost/flight.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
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

// Drops '\r' too, which is how lines with Windows line ends lose it: the code that splits lines
// cuts at '\n' only.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) {
    s.remove_prefix(1);
  }
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// Gives at least one part, and keeps empty ones so that positions still match columns: "5,,7"
// gives "5", "" and "7". The parts are views into `s` and live only as long as its text.
std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  for (;;) {
    const auto at = s.find(sep);
    out.push_back(trim(s.substr(0, at)));
    if (at == std::string_view::npos) return out;
    s.remove_prefix(at + 1);
  }
}

// The whole text must be the number: "12px" stops early and is refused, as are an empty text, a
// leading '+' and a value too large for int.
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
  // NaN compares false with 0, so the sign test alone would let it through.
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

// Takes the optional parts off from both ends until only X,Y is left. For
// "click:PANEL:10,20:held", "held" goes first, then two parts remain, so "PANEL" is the gauge and
// "10,20" the position. `text` is the full event, kept for the error message.
FlightEvent parse_click(std::string_view text, std::string_view body) {
  FlightEvent e;
  e.kind = FlightEvent::Kind::Click;
  auto parts = split(body, ':');
  const std::string usage = "malformed click " + q(text) +
                            ": expected click:[GAUGE:]X,Y with an optional :held or :right";
  // With a single part there is no position besides the suffix, so "click:held" is left to fail as
  // a malformed X,Y.
  if (!parts.empty() && parts.size() >= 2 && (parts.back() == "held" || parts.back() == "right")) {
    e.click = parts.back() == "held" ? Click::LeftHeld : Click::Right;
    parts.pop_back();
  }
  if (parts.size() == 2) {
    e.gauge = std::string(parts[0]);
    // An empty gauge, as in "click::10,20", is an error and not the same as leaving the gauge out.
    if (e.gauge.empty()) throw HostError(usage);
    parts.erase(parts.begin());
  }
  if (parts.size() != 1) throw HostError(usage);
  const auto xy = split(parts[0], ',');
  if (xy.size() != 2 || !parse_int(xy[0], e.x) || !parse_int(xy[1], e.y)) throw HostError(usage);
  return e;
}

}  // namespace

// What one pass over a long flight file noted: where in the file stretches
// of time begin, at most MAX_MARKS places spread over the file.
class FlightEventFile {
 public:
  // A place where reading can start again. The line count is kept along with the offset so that
  // errors found after a seek still name the right line.
  struct Mark {
    std::uint64_t offset = 0;  // of an event line
    int lines_before = 0;
    double time = 0;  // of that line: every event line before it is at or before it
  };
  static constexpr std::size_t MAX_MARKS = 1024;

  std::string name;
  std::unique_ptr<InputFile> file;
  std::uint64_t end = 0;  // the bytes checked
  std::vector<Mark> marks;
  std::uint64_t spacing = 4u << 10;  // bytes between marks, doubled as the file grows
  double last_time = 0;
  std::uint64_t events = 0;

  // Takes event lines in file order and keeps one when it starts at least `spacing` bytes after
  // the last mark; the first is always kept. When the list is full it is halved: 1024 marks at
  // least 4096 bytes apart become 512 at least 8192 apart. The index thus stays bounded for a file
  // of any length, at the price of longer rereads after a seek.
  void note(std::uint64_t offset, int lines_before, double time) {
    if (!marks.empty() && offset < marks.back().offset + spacing) return;
    if (marks.size() == MAX_MARKS) {
      // Every other one, twice as far apart.
      std::size_t kept = 0;
      // Copies forward within the same vector; `kept` never passes `i`, so no mark is overwritten
      // before it has been read.
      for (std::size_t i = 0; i < marks.size(); i += 2) marks[kept++] = marks[i];
      marks.resize(kept);
      spacing *= 2;
      if (offset < marks.back().offset + spacing) return;
    }
    marks.push_back({offset, lines_before, time});
  }
};

// The prefix picks the kind, and each kind fills its own fields. Time and line number are left for
// parse_event_line, which knows them. The text is stored as written for all kinds.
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
      // Written as a negated range so that NaN is refused too. The upper bound is the largest
      // 32-bit unsigned value, which keeps the cast below defined; 2.5 fails the whole-number
      // test.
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
    // Only the first assignment fits in one event. When a derived name sets two variables,
    // parse_event_line adds the second.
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

// Gives nothing before the first keyframe and holds the last value after the final one. In between
// it interpolates unless the track is stepped: with keys (0, 10) and (4, 30), time 1 gives f =
// 0.25 and the value 15, where a stepped track still gives 10.
std::optional<FLOAT64> FlightTrack::value_at(double t) const {
  if (keys.empty() || t < keys.front().first) return std::nullopt;
  // The last keyframe at or before t.
  auto after = std::upper_bound(keys.begin(), keys.end(), t,
                                [](double v, const auto& k) { return v < k.first; });
  // Stepping back is valid because the check above ensures that at least one key is at or before
  // `t`.
  const auto& [t0, v0] = *std::prev(after);
  if (stepped || after == keys.end()) return v0;
  const auto& [t1, v1] = *after;
  // Interpolating with an infinity or NaN would spread it over the whole stretch, so the earlier
  // value is held until the next key.
  if (!std::isfinite(v0) || !std::isfinite(v1)) return v0;
  // `t1` is after `t` and `t0` is not, so the divisor is above zero.
  const double f = (t - t0) / (t1 - t0);
  return v0 + (v1 - v0) * f;
}

// The latest time in any track or event. A streamed flight has no events in the vector, so its
// last event time comes from the loading pass.
double Flight::duration() const {
  double d = 0;
  for (const auto& track : tracks) {
    if (!track.keys.empty()) d = std::max(d, track.keys.back().first);
  }
  if (!events.empty()) d = std::max(d, events.back().time);
  if (streamed) d = std::max(d, streamed->last_time);
  return d;
}

// Tracks that have not started by `t` are left out and not given a default, so the result can be
// shorter than the track list.
std::vector<std::pair<std::uint32_t, FLOAT64>> Flight::values_at(double t) const {
  std::vector<std::pair<std::uint32_t, FLOAT64>> out;
  out.reserve(tracks.size());
  for (const auto& track : tracks) {
    if (auto v = track.value_at(t)) out.emplace_back(track.token, *v);
  }
  return out;
}

// The range leaves out `from` and includes `to`: with steps 0 to 1 and 1 to 2, an event at 1
// belongs to the first step only. An event at time 0 needs a `from` below 0. The events must be
// sorted by time, and the span is valid while the vector is unchanged.
std::span<const FlightEvent> Flight::events_between(double from, double to) const {
  auto first = std::upper_bound(events.begin(), events.end(), from,
                                [](double v, const FlightEvent& e) { return v < e.time; });
  // Searching from `first` on makes the range empty, and not reversed, when `to` is before `from`.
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

namespace {

constexpr std::string_view BYTE_ORDER_MARK = "\xEF\xBB\xBF";

std::string too_long(std::size_t bytes) {
  return "a line of " + std::to_string(bytes) + " bytes or more, longer than the " +
         std::to_string(MAX_FLIGHT_LINE_BYTES) + " a flight line may have";
}

// Events in time order, and no more than MAX_FLIGHT_EVENTS_PER_SECOND within
// one second.
class EventClock {
 public:
  // `count` events share the time `t`; equal times on successive lines are allowed. The limit
  // applies to whole seconds of the clock and not to a sliding window, so events at 1.9 and 2.1
  // are counted apart.
  void take(double t, std::size_t count) {
    if (t < last_) {
      throw HostError("event time " + number(t) + " is earlier than the event before it");
    }
    last_ = t;
    const double second = std::floor(t);
    if (second != second_) {
      second_ = second;
      count_ = 0;
    }
    count_ += count;
    if (count_ > MAX_FLIGHT_EVENTS_PER_SECOND) {
      throw HostError("more than " + std::to_string(MAX_FLIGHT_EVENTS_PER_SECOND) +
                      " events within the second from " + number(second) + " s");
    }
  }
  // Needed before going back in time, where the next line would otherwise look out of order.
  void reset() { *this = EventClock(); }

 private:
  // Stream output is shorter than std::to_string: 2.5 and not 2.500000.
  static std::string number(double t) {
    std::ostringstream out;
    out << t;
    return out.str();
  }
  double last_ = 0;
  double second_ = -1;
  std::size_t count_ = 0;
};

// `@TIME EVENT...` (without its comment): appends its events to `out` and
// returns the time. Throws HostError naming the text.
double parse_event_line(std::string_view line, int line_number, std::vector<FlightEvent>& out) {
  // Skips the '@'. Extraction passes over blanks, so "@ 5 ..." reads the same as "@5 ...", and an
  // event itself can hold no blank.
  std::istringstream words{std::string(line.substr(1))};
  std::string word;
  words >> word;
  const double t = parse_time(word);
  bool any = false;
  while (words >> word) {
    FlightEvent e = parse_flight_event(word);
    e.time = t;
    e.line = line_number;
    std::vector<std::pair<std::uint32_t, FLOAT64>> all;
    // A derived name may set two variables (adf_frequency_khz): one event
    // each, at the same time, both carrying the text as written.
    if (e.kind == FlightEvent::Kind::Set) all = parse_var_assignments(word.substr(4));
    out.push_back(e);
    // Starts at 1 because the event already added carries the first assignment. The copy keeps
    // time, line and text, and only the variable and value change.
    for (std::size_t i = 1; i < all.size(); ++i) {
      e.token = all[i].first;
      e.value = all[i].second;
      out.push_back(e);
    }
    any = true;
  }
  if (!any) throw HostError("no event after '@" + std::to_string(t) + "'");
  return t;
}

HostError placed(const std::string& file_name, int line_number, const std::string& what) {
  return HostError(file_name + ":" + std::to_string(line_number) + ": " + what);
}

// A flight's lines one at a time: the tables into the flight's tracks, the
// events of each event line out to the caller.
class Parser {
 public:
  // Keeps references to both arguments, so the flight and the file name must outlive the parser.
  Parser(Flight& flight, const std::string& file_name) : flight_(flight), file_(file_name) {
    flight_.name = file_name;
  }

  // Line `number` as read (without its line end). Returns the time of an
  // event line, whose events it appends to `events`. Throws HostError
  // "FILE:LINE: what is wrong".
  std::optional<double> line(std::string_view raw, int number, std::vector<FlightEvent>& events) {
    line_number_ = number;
    // Only the first line can carry the mark; left in place, it would become part of a header name
    // or hide a leading '@'.
    if (number == 1 && raw.starts_with(BYTE_ORDER_MARK)) raw.remove_prefix(BYTE_ORDER_MARK.size());
    try {
      if (raw.size() > MAX_FLIGHT_LINE_BYTES) throw HostError(too_long(raw.size()));
      const std::string_view line = strip_comment(raw);
      if (line.empty()) return std::nullopt;
      if (line.front() == '@') {
        const std::size_t first = events.size();
        const double t = parse_event_line(line, number, events);
        // The caller may clear `events` between lines or let it grow, so the count for the clock
        // is the difference made by this line.
        clock_.take(t, events.size() - first);
        return t;
      }
      // Header and keyframe lines count with one byte for the line end. Blank lines, comments and
      // events have returned by now and cost nothing towards the limit.
      table_bytes_ += raw.size() + 1;
      if (table_bytes_ > MAX_FLIGHT_TABLE_BYTES) {
        throw HostError("the tables hold more than " + std::to_string(MAX_FLIGHT_TABLE_BYTES) +
                        " bytes of keyframes, the most a flight may have (events, the '@' lines"
                        " a recording is made of, may be any number)");
      }
      table_line(line);
    } catch (const HostError& e) {
      // Errors from the helpers name only the text; give them the place.
      const std::string what = e.what();
      // A message that already starts with the file name passes unchanged, so the place is not put
      // in front twice.
      if (what.starts_with(file_ + ":")) throw;
      throw placed(file_, number, what);
    }
    return std::nullopt;
  }

  // After the last line (`lines` of them), with `any_events` whether there were events.
  void finish(int lines, bool any_events) {
    if (flight_.tracks.empty() && !any_events) {
      throw placed(file_, std::max(lines, 1), "no keyframes and no events: not a flight");
    }
    // Columns that never got a value are allowed (a table being written), but
    // they set nothing.
    std::erase_if(flight_.tracks, [](const FlightTrack& t) { return t.keys.empty(); });
  }

 private:
  // A line whose first cell is "time" starts a new table; any other is a keyframe row of the
  // current one. Column c of a row goes to the track at columns_[c], and for a derived name that
  // sets two variables also to the one at column_second_[c].
  void table_line(std::string_view line) {
    const auto cells = split(line, ',');
    if (cells[0] == "time") {
      // A new table.
      if (cells.size() < 2) throw HostError("a table needs at least one variable after 'time'");
      // The columns belong to one table and start afresh, while named_at_ is kept: a variable may
      // have a column only once in the whole flight, which keeps the keys of its track in one
      // rising sequence.
      columns_.clear();
      column_derived_.clear();
      column_second_.clear();
      table_line_ = line_number_;
      // Below every valid time, so a first row at 0 is accepted and a new table may start earlier
      // than the last one ended.
      last_row_time_ = -1;
      for (std::size_t c = 1; c < cells.size(); ++c) {
        if (cells[c].empty()) throw HostError("column " + std::to_string(c + 1) + " has no name");
        // NAME, NAME:step or NAME:linear (how the column moves, where the
        // dictionary's own choice does not suit the flight).
        std::string_view name = cells[c];
        std::optional<bool> stepped;
        // Splits at the last colon, so a name that itself contains colons keeps its earlier ones.
        if (const auto colon = name.rfind(':'); colon != std::string_view::npos) {
          const std::string_view how = name.substr(colon + 1);
          if (how == "step") {
            stepped = true;
          } else if (how == "linear") {
            stepped = false;
          } else {
            throw HostError("column " + q(cells[c]) + ": expected NAME, NAME:step or NAME:linear");
          }
          name = name.substr(0, colon);
        }
        // A derived name stands for a converted value, so the variables it writes have to be found
        // before tracks can be made for them. Other names resolve to a single variable.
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
        column_derived_.push_back(derived);
        column_second_.push_back(std::string::npos);
        for (std::size_t i = 0; i < tokens.size(); ++i) {
          const std::uint32_t token = tokens[i];
          if (auto seen = named_at_.find(token); seen != named_at_.end()) {
            throw HostError("variable " + q(name) + " already has a column (line " +
                            std::to_string(seen->second) + ")");
          }
          named_at_[token] = line_number_;
          FlightTrack track;
          track.token = token;
          track.column = std::string(cells[c]);
          const auto* var = dictionary::find_variable(token);
          // An explicit ":step" or ":linear" wins. Otherwise a variable the dictionary calls
          // discrete is stepped, and all others, including one without an entry, interpolate.
          track.stepped =
              stepped.value_or(var != nullptr && var->motion == dictionary::Motion::Discrete);
          if (i == 0) {
            // Stores the index and not a pointer, because adding tracks can move the vector's
            // elements.
            columns_.push_back(flight_.tracks.size());
          } else {
            column_second_.back() = flight_.tracks.size();
          }
          flight_.tracks.push_back(std::move(track));
        }
      }
      return;
    }

    if (table_line_ == 0) throw HostError("a keyframe before any 'time,...' header line");
    // The extra cell is the time. A blank value still needs its comma, or later values would land
    // in the wrong columns.
    if (cells.size() != columns_.size() + 1) {
      throw HostError("expected " + std::to_string(columns_.size() + 1) +
                      " cells as in the header (line " + std::to_string(table_line_) + "), found " +
                      std::to_string(cells.size()));
    }
    const double t = parse_time(cells[0]);
    // Times must rise strictly within a table, since value_at searches the keys by time and two
    // keys at one time would be ambiguous.
    if (t <= last_row_time_) {
      throw HostError("time " + std::string(cells[0]) +
                      " is not later than the keyframe before it");
    }
    last_row_time_ = t;
    for (std::size_t c = 0; c < columns_.size(); ++c) {
      const std::string_view cell = cells[c + 1];
      // A blank cell adds no key, and the track runs straight across it: with 10 at time 0, a
      // blank at 2 and 30 at 4, the value at 2 is 20.
      if (cell.empty()) continue;
      FlightTrack& track = flight_.tracks[columns_[c]];
      FLOAT64 v = 0;
      try {
        v = parse_value(cell);
      } catch (const HostError& e) {
        throw HostError(std::string(e.what()) + " in column " + q(track.column));
      }
      if (const dictionary::Derived* derived = column_derived_[c]) {
        dictionary::Converted raw;
        std::string why;
        if (!dictionary::to_raw(*derived, v, raw, why)) {
          throw HostError(why + " in column " + q(track.column));
        }
        // Derived values are converted while loading, so tracks hold only raw values. Both
        // variables of a pair get a key at the same time and so change together.
        track.keys.emplace_back(t, raw.raw[0].value);
        if (raw.count > 1) flight_.tracks[column_second_[c]].keys.emplace_back(t, raw.raw[1].value);
        continue;
      }
      track.keys.emplace_back(t, v);
    }
  }

  Flight& flight_;
  const std::string& file_;
  // The line where each token got its column.
  std::map<std::uint32_t, int> named_at_;
  // Indices stay right because tracks are only appended while lines are read; finish() removes the
  // empty ones after the last line.
  std::vector<std::size_t> columns_;  // of the current table: track indices
  // A column of a derived name: the conversion, and the track of its second
  // variable when it has one (adf_frequency_khz), else npos.
  std::vector<const dictionary::Derived*> column_derived_;
  std::vector<std::size_t> column_second_;
  int table_line_ = 0;
  double last_row_time_ = -1;
  int line_number_ = 0;
  std::size_t table_bytes_ = 0;
  EventClock clock_;
};

// A file's lines from any offset, through a buffer of at most a chunk more
// than the longest line.
class LineReader {
 public:
  // Reads no further than `end`, even if the file has grown beyond it.
  LineReader(const InputFile& file, std::uint64_t end) : file_(&file), end_(end) {}

  // From the line at `offset`, `lines_before` lines into the file.
  void seek(std::uint64_t offset, int lines_before) {
    // Drops the buffer, so views returned by next() are no longer valid.
    base_ = offset;
    buffer_.clear();
    pos_ = 0;
    number_ = lines_before;
  }
  // The next line, without its line end, and where it starts; false at the
  // end. Throws HostError (without the place: number() is the line's).
  bool next(std::string_view& line, std::uint64_t& offset) {
    // Each turn either returns a line from the buffer, ends, or reads one more chunk and searches
    // again. The returned view points into the buffer and is valid only until the following next()
    // or seek().
    for (;;) {
      const auto nl = buffer_.find('\n', pos_);
      if (nl != std::string::npos) {
        ++number_;
        if (nl - pos_ > MAX_FLIGHT_LINE_BYTES) throw HostError(too_long(nl - pos_));
        offset = base_ + pos_;
        line = std::string_view(buffer_).substr(pos_, nl - pos_);
        pos_ = nl + 1;
        return true;
      }
      const std::size_t held = buffer_.size() - pos_;
      // No line end yet and already too long: stop here and do not go on buffering a file that may
      // have no line ends at all. The number is raised first so that number() names this line.
      if (held > MAX_FLIGHT_LINE_BYTES) {
        ++number_;
        throw HostError(too_long(held));
      }
      const std::uint64_t read_to = base_ + buffer_.size();
      if (read_to >= end_) {
        // The last line may lack a line end; what is still held is returned as a line. After a
        // final '\n' nothing is held, so no extra empty line appears.
        if (held == 0) return false;
        ++number_;
        offset = base_ + pos_;
        line = std::string_view(buffer_).substr(pos_);
        pos_ = buffer_.size();
        return true;
      }
      // Moves the unfinished line to the front, which keeps the buffer small. `base_` moves by the
      // same amount, so base_ + pos_ is still the same place in the file.
      buffer_.erase(0, pos_);
      base_ += pos_;
      pos_ = 0;
      const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(CHUNK, end_ - read_to));
      const std::size_t old = buffer_.size();
      buffer_.resize(old + want);
      const std::size_t got = file_->read_at(base_ + old, buffer_.data() + old, want);
      buffer_.resize(old + got);
      if (got < want) end_ = base_ + buffer_.size();  // the file became shorter
    }
  }
  int number() const { return number_; }
  std::uint64_t end() const { return end_; }
  std::size_t capacity() const { return buffer_.capacity(); }

 private:
  static constexpr std::size_t CHUNK = 64u << 10;
  const InputFile* file_;
  std::uint64_t end_;
  std::uint64_t base_ = 0;  // the file offset of buffer_[0]
  std::string buffer_;
  std::size_t pos_ = 0;
  int number_ = 0;
};

}  // namespace

// Keeps all events in memory. Lines are counted from 1, and a line end at the very end of the text
// does not start another line.
Flight parse_flight(std::string_view text, const std::string& file_name) {
  Flight flight;
  Parser parser(flight, file_name);
  int line_number = 0;
  while (!text.empty()) {
    ++line_number;
    const auto nl = text.find('\n');
    const std::string_view raw = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    parser.line(raw, line_number, flight.events);
  }
  parser.finish(line_number, !flight.events.empty());
  // A stable sort keeps events of the same time in file order, which is the order they are played
  // in.
  std::stable_sort(flight.events.begin(), flight.events.end(),
                   [](const FlightEvent& a, const FlightEvent& b) { return a.time < b.time; });
  return flight;
}

// Built-in names are tried first, so a file with the same name is reached only by another spelling
// such as "./NAME". A file up to the smaller of `stream_above` and MAX_INPUT_FILE_BYTES is parsed
// in memory; with `stream_above` 0, any file that is not empty is streamed.
Flight load_flight(const std::string& name_or_path, std::uint64_t stream_above) {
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
  // A regular file only (a device or a FIFO would never end).
  auto file = std::make_shared<FlightEventFile>();
  file->name = name_or_path;
  file->file = std::make_unique<InputFile>(name_or_path, "flight");
  const std::uint64_t size = file->file->size();
  if (size <= std::min<std::uint64_t>(stream_above, MAX_INPUT_FILE_BYTES)) {
    std::string text(static_cast<std::size_t>(size), '\0');
    // The file may have become shorter since its size was taken; cutting to the bytes read keeps
    // zero bytes out of the text.
    text.resize(file->file->read_at(0, text.data(), text.size()));
    return parse_flight(text, name_or_path);
  }

  // One pass checks every line, keeps the tables and notes where stretches
  // of time begin; the events are read again as the flight plays.
  Flight flight;
  Parser parser(flight, name_or_path);
  LineReader lines(*file->file, size);
  std::vector<FlightEvent> events;
  for (;;) {
    std::string_view raw;
    std::uint64_t offset = 0;
    try {
      if (!lines.next(raw, offset)) break;
    } catch (const HostError& e) {
      throw placed(name_or_path, lines.number(), e.what());
    }
    // Emptied for each line, so memory does not grow with the number of events; they are parsed
    // here only to be checked and counted.
    events.clear();
    if (const auto t = parser.line(raw, lines.number(), events)) {
      file->events += events.size();
      file->last_time = *t;
      // The mark stores the lines before this one. After a seek, next() adds one and arrives at
      // the same line number again.
      file->note(offset, lines.number() - 1, *t);
    }
  }
  // The reader's end and not `size`: it is lower if the file shrank during the pass, and playback
  // must stay within the bytes checked.
  file->end = lines.end();
  // flight.events stays empty in this mode, so the count tells whether there were events.
  parser.finish(lines.number(), file->events > 0);
  flight.streamed = std::move(file);
  return flight;
}

// Plays a streamed flight's events from disk, holding one stretch plus at most one line read
// ahead. It refers to the FlightEventFile without owning it, so the flight must outlive it.
struct FlightEvents::Stream {
  explicit Stream(const FlightEventFile& f) : file(f), lines(*f.file, f.end) {}

  // Back to the first event line after `from`.
  void seek(double from) {
    next.clear();
    clock.reset();
    const auto& marks = file.marks;
    // Finds the last mark at or before `from`. With marks at 0, 10 and 20 and `from` 15, reading
    // starts at 10. Lines before that mark are no later than 10, so skipping them loses no event.
    auto after =
        std::upper_bound(marks.begin(), marks.end(), from,
                         [](double t, const FlightEventFile::Mark& m) { return t < m.time; });
    if (after == marks.begin()) {
      // No mark is early enough, so read from the start of the file.
      lines.seek(0, 0);
    } else {
      const auto& mark = *std::prev(after);
      lines.seek(mark.offset, mark.lines_before);
    }
    position = from;
  }

  std::span<const FlightEvent> between(double from, double to) {
    // The span returned by the last call points into `out`, so it ends here.
    out.clear();
    // Other than where the last call ended: a seek, either way.
    if (!(from == position)) seek(from);
    // An empty or reversed stretch, or a NaN limit, gives no events and leaves the position as it
    // is.
    if (!(to > from)) return out;
    position = to;
    if (!next.empty()) {
      // The line read ahead is still in the future and stays in `next`; the file is not touched.
      // Its events share one time, so checking the first is enough.
      if (next.front().time > to) return out;
      out.swap(next);
      next.clear();
    }
    for (;;) {
      std::string_view raw;
      std::uint64_t offset = 0;
      try {
        if (!lines.next(raw, offset)) break;
        if (lines.number() == 1 && raw.starts_with(BYTE_ORDER_MARK)) {
          raw.remove_prefix(BYTE_ORDER_MARK.size());
        }
        const std::string_view line = strip_comment(raw);
        // The tables were loaded in the first pass, so only event lines matter here.
        if (line.empty() || line.front() != '@') continue;
        const std::size_t first = out.size();
        const double t = parse_event_line(line, lines.number(), out);
        clock.take(t, out.size() - first);
        // A seek lands on a mark that may be well before `from`; these events were due earlier and
        // are dropped.
        if (t <= from) {
          out.resize(first);
        } else if (t > to) {
          // The first line past `to` has already been taken from the reader, so its events are
          // saved for the next call. Without that, the next stretch would miss them.
          next.assign(std::make_move_iterator(out.begin() + static_cast<std::ptrdiff_t>(first)),
                      std::make_move_iterator(out.end()));
          out.resize(first);
          break;
        }
      } catch (const HostError& e) {
        // Each of these lines passed the same checks during loading, so a failure now means
        // different content.
        throw placed(file.name, lines.number(),
                     std::string(e.what()) + " (the file changed after it was read)");
      }
    }
    return out;
  }

  const FlightEventFile& file;
  LineReader lines;
  // NaN equals nothing, not even itself, so the first call is sure to seek.
  double position = std::numeric_limits<double>::quiet_NaN();  // the last call's `to`
  std::vector<FlightEvent> out;
  std::vector<FlightEvent> next;  // of the line read past the last `to`
  EventClock clock;
};

// Keeps the flight's address, so the flight must stay in place while this object is used. Each
// object of a streamed flight gets its own reader and position, so several can play the same
// flight independently.
FlightEvents::FlightEvents(const Flight& flight) : flight_(&flight) {
  if (flight.streamed) stream_ = std::make_unique<Stream>(*flight.streamed);
}

FlightEvents::~FlightEvents() = default;

// The span is valid until the next call when streaming, so a caller that needs the events longer
// must copy them.
std::span<const FlightEvent> FlightEvents::between(double from, double to) {
  if (!stream_) return flight_->events_between(from, to);
  return stream_->between(from, to);
}

// Counts reserved capacity and not the part in use. Memory that the events' own strings allocate
// is not included.
std::size_t FlightEvents::buffered_bytes() const {
  if (!stream_) return 0;
  return stream_->lines.capacity() +
         (stream_->out.capacity() + stream_->next.capacity()) * sizeof(FlightEvent);
}

std::size_t FlightEvents::index_size() const { return stream_ ? stream_->file.marks.size() : 0; }

// Built-in flights go through the same parser and checks, and errors in them carry the flight's
// name in place of a path.
Flight builtin_flight(std::string_view name) {
  return parse_flight(builtin_flight_text(name), std::string(name));
}

}  // namespace panelhost
