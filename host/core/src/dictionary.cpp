/*
 * Loads the embedded JSON table of variables, key events and derived names on first use and
 * answers lookups from it. The table then stays unchanged, so the pointers and views handed out
 * remain valid. to_raw and from_raw convert between a derived name's human unit and the platform's
 * encoding, and a change to one needs the matching change in the other. The find functions return
 * null for an unknown entry, while the resolve functions take typed text, try names before
 * numbers, and throw HostError when nothing fits.
 */
#include "panelhost/dictionary.h"

#include <algorithm>
#include <charconv>
#include <cmath>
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
  // A deque because adding to it leaves existing strings in place. In a vector, growth would move
  // short strings, whose characters live inside the object, and leave the records' views dangling.
  std::deque<std::string> text;
  std::deque<std::vector<std::string_view>> lists;
  std::vector<Variable> variables;
  std::vector<KeyEvent> key_events;
  std::vector<Derived> derived;

  // Copies the string, so the argument may be a temporary; the view returned points at the stored
  // copy.
  std::string_view keep(const std::string& s) { return text.emplace_back(s); }
  std::span<const std::string_view> keep_list(const nlohmann::json& array) {
    auto& list = lists.emplace_back();
    for (const auto& item : array) list.push_back(keep(item.get<std::string>()));
    // The span is taken after the last push_back, since growth would move the items. Nothing may
    // be added to a list later.
    return list;
  }
};

// Builds the table in dependency order: derived records look up their base variable, so the
// variables must be read first. A required field that is missing makes at() throw.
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
    if (v.contains("sign")) var.sign = d.keep(v.at("sign").get<std::string>());
    var.min = v.at("range").at(0).get<double>();
    var.max = v.at("range").at(1).get<double>();
    // Any text other than "discrete" counts as Continuous.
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
  // find_variable by token is a binary search and depends on this order.
  std::sort(d.variables.begin(), d.variables.end(),
            [](const Variable& a, const Variable& b) { return a.token < b.token; });
  // The data file's spelling of each conversion. A new one needs an entry here and a case in both
  // to_raw and from_raw.
  static constexpr std::pair<std::string_view, Conversion> kConversions[] = {
      {"latitude_degrees", Conversion::LatitudeDegrees},
      {"longitude_degrees", Conversion::LongitudeDegrees},
      {"waypoint_longitude_degrees", Conversion::WaypointLongitudeDegrees},
      {"com_mhz", Conversion::ComMhz},
      {"nav_mhz", Conversion::NavMhz},
      {"adf_khz", Conversion::AdfKhz},
      {"squawk", Conversion::Squawk},
      {"elevation_feet", Conversion::ElevationFeet},
      {"feet_to_metres", Conversion::FeetToMetres},
      {"celsius_to_rankine", Conversion::CelsiusToRankine},
      {"psi_to_psf", Conversion::PsiToPsf},
      {"tat_celsius", Conversion::TatCelsius},
      {"fraction_16383", Conversion::Fraction16383},
  };
  for (const auto& j : doc.at("derived")) {
    Derived x;
    x.name = d.keep(j.at("name").get<std::string>());
    x.unit = d.keep(j.at("unit").get<std::string>());
    x.description = d.keep(j.at("description").get<std::string>());
    x.min = j.at("range").at(0).get<double>();
    x.max = j.at("range").at(1).get<double>();
    const std::string of = j.at("of").get<std::string>();
    const auto base = std::find_if(d.variables.begin(), d.variables.end(),
                                   [&](const Variable& v) { return v.name == of; });
    const std::string conversion = j.at("conversion").get<std::string>();
    const auto kind = std::find_if(std::begin(kConversions), std::end(kConversions),
                                   [&](const auto& c) { return c.first == conversion; });
    // The data file is compiled in and checked by the tests; a bad record is
    // left out rather than half-made.
    if (base == d.variables.end() || kind == std::end(kConversions)) continue;
    // Copies the token instead of keeping a pointer to the base variable, so the record does not
    // depend on where that variable is stored.
    x.token = base->token;
    x.conversion = kind->second;
    d.derived.push_back(x);
  }
  // The same requirement for find_key_event by id.
  std::sort(d.key_events.begin(), d.key_events.end(),
            [](const KeyEvent& a, const KeyEvent& b) { return a.id < b.id; });
  return d;
}

const Data& data() {
  // A function-local static: loaded once, on the first call, even when several threads arrive
  // together. If load throws, the next call tries again.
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
  // Parsing straight into 32 bits makes from_chars report 4294967296 as out of range.
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return ec == std::errc() && p == text.data() + text.size();
}

// Counts the single-character insertions, deletions and replacements that turn a into b, keeping
// one row of the usual table. After pass i, row[j] is the distance from a's first i characters to
// b's first j. "cat" to "cut" gives 1.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Saved before it is overwritten: the next column needs the previous pass's value as its
      // diagonal.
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
  // Bounds the work on long input; an empty view means no suggestion.
  if (text.size() > 64) return {};
  std::string_view best;
  // One more than the largest distance accepted, as the test below is strict: 6 characters allow 3
  // edits, 18 allow 6. On a tie the earlier item stays.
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

constexpr double kFeetPerMetre = 3.28;                        // the gauges' own factor
constexpr double kMetresPerTurn = 40007000.0;                 // latitude
constexpr double kLongitudeUnitsPerTurn = 281474976710656.0;  // 2^48
constexpr double kWaypointUnitsPerDegree = 11930464.0;
// The second variable an ADF frequency writes; from_raw takes its value as `extra`.
constexpr std::uint32_t kAdfExtraToken = 18;

std::string number_text(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.10g", v);
  return buf;
}

// n (0..99999) as BCD digits.
std::uint32_t to_bcd(std::uint32_t n) {
  // Puts one decimal digit in each 4 bits, lowest first: 2150 becomes 0x2150. Digits beyond the
  // fifth are dropped.
  std::uint32_t out = 0;
  for (int shift = 0; shift < 20; shift += 4) {
    out |= (n % 10) << shift;
    n /= 10;
  }
  return out;
}

// Four BCD digits as a number, each digit at most `top`; nullopt otherwise.
std::optional<std::uint32_t> from_bcd(double raw, std::uint32_t top = 9) {
  // Written as a negation so that NaN is refused too. The range test must precede the cast, which
  // is undefined for a double that does not fit.
  if (!(raw >= 0 && raw <= 0xFFFF) || raw != std::floor(raw)) return std::nullopt;
  auto bits = static_cast<std::uint32_t>(raw);
  std::uint32_t n = 0;
  std::uint32_t scale = 1;
  for (int i = 0; i < 4; ++i) {
    const std::uint32_t digit = bits & 0xF;
    // A hex digit is no decimal digit: 0x1A stops here at 10.
    if (digit > top) return std::nullopt;
    n += digit * scale;
    scale *= 10;
    bits >>= 4;
  }
  return n;
}

// Only picks the error message: malformed number or unknown name.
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

// Exact, case-sensitive match by linear scan, as the list is sorted by token and not by name.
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

std::span<const Derived> derived() { return data().derived; }

const Derived* find_derived(std::string_view name) {
  for (const Derived& d : data().derived) {
    if (d.name == name) return &d;
  }
  return nullptr;
}

// Converts a human value into one or two raw variables. On false, `error` holds the reason and
// `out` must not be used, since it may already be partly filled.
bool to_raw(const Derived& d, double value, Converted& out, std::string& error) {
  out = {};
  const std::string what = std::string(d.name) + "=" + number_text(value);
  if (!std::isfinite(value)) {
    error = what + ": not a finite number";
    return false;
  }
  // Comes before the switch because several cases cast to unsigned and rely on the record's range
  // to keep the value valid.
  if (value < d.min || value > d.max) {
    error = what + ": outside " + number_text(d.min) + " to " + number_text(d.max) + " " +
            std::string(d.unit);
    return false;
  }
  out.count = 1;
  out.raw[0].token = d.token;
  double& raw = out.raw[0].value;
  switch (d.conversion) {
    case Conversion::LatitudeDegrees:
      // 90 degrees becomes 10001750 metres, a quarter turn.
      raw = value * kMetresPerTurn / 360.0;
      break;
    case Conversion::LongitudeDegrees:
      raw = value / 360.0 * kLongitudeUnitsPerTurn;
      break;
    case Conversion::WaypointLongitudeDegrees:
      raw = value * kWaypointUnitsPerDegree;
      break;
    case Conversion::ComMhz:
    case Conversion::NavMhz: {
      // Whole hundredths as a two-decimal radio shows them: a 25 kHz channel
      // (118.025) reads 118.02. The small allowance keeps 120.95, which is a
      // hair below in binary, on its own hundredth.
      const auto hundredths = static_cast<std::uint32_t>(std::floor(value * 100.0 + 1e-6));
      // The leading 1 of the frequency is not stored: 121.5 gives 12150, less 10000 is 2150,
      // stored as 0x2150. The subtraction is unsigned, so the record's range must not start below
      // 100 MHz.
      raw = to_bcd(hundredths - 10000);
      break;
    }
    case Conversion::AdfKhz: {
      // Split over two variables: 1234.5 kHz is 12345 tenths, digits 0x12345. The first variable
      // gets 0x234, the second 0x105, with the thousands in bits 8 to 11 and the tenths in bits 0
      // to 3.
      const auto tenths = static_cast<std::uint32_t>(std::floor(value * 10.0 + 1e-6));
      const std::uint32_t digits = to_bcd(tenths);  // thousands is at most 1
      raw = (digits >> 4) & 0xFFF;                  // hundreds, tens, units
      out.raw[1].token = kAdfExtraToken;
      out.raw[1].value = ((digits >> 16) << 8) | (digits & 0xF);
      out.count = 2;
      break;
    }
    case Conversion::Squawk: {
      if (value != std::floor(value)) {
        error = what + ": a squawk is four whole digits 0 to 7";
        return false;
      }
      const auto code = static_cast<std::uint32_t>(value);
      const std::uint32_t bcd = to_bcd(code);
      // Checks each digit, as a range cannot: 1280 lies between 0000 and 7777 but has an 8. 1200
      // passes and is stored as 0x1200.
      for (int shift = 0; shift < 16; shift += 4) {
        if (((bcd >> shift) & 0xF) > 7) {
          error = what + ": a squawk's digits run 0 to 7";
          return false;
        }
      }
      raw = bcd;
      break;
    }
    case Conversion::ElevationFeet:
      // Feet to metres, then to 256ths of a metre: 328 feet is about 100 metres, so about 25600.
      raw = value / kFeetPerMetre * 256.0;
      break;
    case Conversion::FeetToMetres:
      raw = value / kFeetPerMetre;
      break;
    case Conversion::CelsiusToRankine:
      // 15 degrees gives 27 + 492 = 519. from_raw subtracts the same 492.
      raw = value * 9.0 / 5.0 + 492.0;
      break;
    case Conversion::PsiToPsf:
      // A square foot has 144 square inches: 30 psi becomes 4320.
      raw = value * 144.0;
      break;
    case Conversion::TatCelsius:
      raw = value / 256.0;
      break;
    case Conversion::Fraction16383:
      raw = value * 16383.0;
      break;
  }
  return true;
}

// The reverse of to_raw, giving nullopt for raw values that are no valid encoding. Only the ADF
// case uses `extra`, yet it must be finite for the others as well. The result is not checked
// against the record's range.
std::optional<double> from_raw(const Derived& d, double value, double extra) {
  if (!std::isfinite(value) || !std::isfinite(extra)) return std::nullopt;
  switch (d.conversion) {
    case Conversion::LatitudeDegrees:
      return value * 360.0 / kMetresPerTurn;
    case Conversion::LongitudeDegrees:
      return value / kLongitudeUnitsPerTurn * 360.0;
    case Conversion::WaypointLongitudeDegrees:
      return value / kWaypointUnitsPerDegree;
    case Conversion::ComMhz:
    case Conversion::NavMhz: {
      const auto n = from_bcd(value);
      if (!n) return std::nullopt;
      // Restores the dropped 1: 0x2150 reads as 2150 and gives 121.5. A channel entered as 118.025
      // comes back as 118.02.
      return (10000.0 + *n) / 100.0;
    }
    case Conversion::AdfKhz: {
      const auto htu = from_bcd(value);
      const auto more = from_bcd(extra);
      // Refuses digits to_raw never writes: a fourth digit in either variable, or one in bits 4 to
      // 7 of the second.
      if (!htu || !more || *htu > 999 || *more > 999 || (*more / 10) % 10 != 0) return std::nullopt;
      // extra: thousands in bits 8 to 11, tenths in bits 0 to 3.
      return (*more / 100 * 10000.0 + *htu * 10.0 + *more % 10) / 10.0;
    }
    case Conversion::Squawk: {
      // The limit of 7 per digit mirrors the check in to_raw.
      const auto n = from_bcd(value, 7);
      if (!n) return std::nullopt;
      return static_cast<double>(*n);
    }
    case Conversion::ElevationFeet:
      return value / 256.0 * kFeetPerMetre;
    case Conversion::FeetToMetres:
      return value * kFeetPerMetre;
    case Conversion::CelsiusToRankine:
      return (value - 492.0) * 5.0 / 9.0;
    case Conversion::PsiToPsf:
      return value / 144.0;
    case Conversion::TatCelsius:
      return value * 256.0;
    case Conversion::Fraction16383:
      return value / 16383.0;
  }
  return std::nullopt;
}

// A derived name is tried first and may yield two variables. Any other name or token yields one,
// with the value passed on as given and not compared with the variable's range.
Converted resolve_assignment(std::string_view name, double value) {
  Converted out;
  if (const Derived* d = find_derived(name)) {
    std::string error;
    if (!to_raw(*d, value, out, error)) throw HostError(error);
    return out;
  }
  out.count = 1;
  out.raw[0] = {resolve_variable(name), value};
  return out;
}

std::uint32_t resolve_variable(std::string_view text) {
  // A number is accepted even when the dictionary has no such token; the caller gets it back
  // unchanged.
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

// Follows the same steps as resolve_variable, against the key events.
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

// Empty for an unknown token, which format_batch takes as the cue to write hex instead.
std::string_view variable_name(std::uint32_t token) {
  const Variable* v = find_variable(token);
  return v != nullptr ? v->name : std::string_view();
}

std::string_view key_event_name(ID32 id) {
  const KeyEvent* k = find_key_event(id);
  return k != nullptr ? k->name : std::string_view();
}

// No leading zeros: 18 gives "0x12". The longest result, "0xFFFFFFFF", fits the buffer, and
// parse_number reads the form back.
std::string hex(std::uint32_t value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%X", static_cast<unsigned>(value));
  return buf;
}

}  // namespace panelhost::dictionary
