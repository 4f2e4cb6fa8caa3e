/*
 * Turns the text of scenario steps and settings into typed values, throwing HostError with the
 * offending text quoted when it does not fit. parse_step picks the kind of step by its prefix and
 * hands the rest of a setting to the assignment parsers, which split at the first '=' and read the
 * right side with parse_value, so set: and named: accept the same numbers. The dictionary may turn
 * one variable setting into several raw token and value pairs, while a named value becomes a
 * 32-bit integer. A host is touched only by apply_initial, which sets a scenario's starting
 * values.
 */
#include "panelhost/scenario.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "panelhost/dictionary.h"
#include "panelhost/error.h"
#include "panelhost/quote.h"

namespace panelhost {

namespace {

std::string quoted(std::string_view s) { return quote(s); }

// A gauge name in a click: a deliverable or panel entry name.
bool is_name(std::string_view s) {
  // Refusing a leading digit or '-' is what lets parse_step tell a gauge from a coordinate: in
  // "155,5:held" the part before the colon is no name.
  if (s.empty() || (s[0] >= '0' && s[0] <= '9') || s[0] == '-') return false;
  for (char c : s) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

bool parse_hex(std::string_view digits, std::uint64_t& out) {
  if (digits.empty()) return false;
  auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out, 16);
  // Both tests are needed: from_chars stops quietly at the first character it cannot use, and
  // reports a number too large for 64 bits through `ec`.
  return ec == std::errc() && p == digits.data() + digits.size();
}

bool parse_int(std::string_view text, int& out) {
  if (text.empty()) return false;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out, 10);
  return ec == std::errc() && p == text.data() + text.size();
}

}  // namespace

std::uint32_t parse_token(std::string_view text) {
  std::uint64_t v = 0;
  bool ok = false;
  // "0x" alone falls to the decimal branch, which stops at the x and fails.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    ok = parse_hex(text.substr(2), v);
  } else if (!text.empty()) {
    auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 10);
    ok = ec == std::errc() && p == text.data() + text.size();
  }
  // Parsing into 64 bits lets 4294967296 be read and then refused here instead of wrapping to 0.
  if (!ok || v > std::numeric_limits<std::uint32_t>::max()) {
    throw HostError("malformed token " + quoted(text) +
                    ": expected a decimal or 0x-hex number from 0 to 4294967295");
  }
  return static_cast<std::uint32_t>(v);
}

std::uint32_t parse_variable(std::string_view text) { return dictionary::resolve_variable(text); }

FLOAT64 parse_value(std::string_view text) {
  if (text == "nan") return std::numeric_limits<double>::quiet_NaN();
  if (text == "inf") return std::numeric_limits<double>::infinity();
  if (text == "-inf") return -std::numeric_limits<double>::infinity();
  const std::string bad = "malformed value " + quoted(text) +
                          ": expected a decimal number, a 0x-hex integer, nan, inf or -inf";
  std::string_view body = text;
  bool negative = false;
  if (!body.empty() && (body[0] == '-' || body[0] == '+')) {
    negative = body[0] == '-';
    body.remove_prefix(1);
  }
  if (body.size() > 2 && body[0] == '0' && (body[1] == 'x' || body[1] == 'X')) {
    // The sign was taken off above, so "-0x10" gives -16. Integers beyond 2^53 are rounded to the
    // nearest double.
    std::uint64_t v = 0;
    if (!parse_hex(body.substr(2), v)) throw HostError(bad);
    double d = static_cast<double>(v);
    return negative ? -d : d;
  }
  // Plain decimal only: digits, one point, an optional exponent.
  if (body.empty()) throw HostError(bad);
  // The scan decides what is accepted, since strtod alone would also take leading spaces,
  // "infinity" or trailing text. "5." and ".5" pass; "." and "1e" do not.
  bool digits = false;
  std::size_t i = 0;
  while (i < body.size() && body[i] >= '0' && body[i] <= '9') {
    ++i;
    digits = true;
  }
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') {
      ++i;
      digits = true;
    }
  }
  if (!digits) throw HostError(bad);
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    bool exp_digits = false;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') {
      ++i;
      exp_digits = true;
    }
    if (!exp_digits) throw HostError(bad);
  }
  if (i != body.size()) throw HostError(bad);
  std::string s(text);
  errno = 0;
  double d = std::strtod(s.c_str(), nullptr);
  return d;  // overflow gives +-HUGE_VAL, which is what the text says
}

// Converting an out-of-range double or a NaN to an integer is undefined, so those cases are
// settled before the cast: NaN gives 0 and the rest clamp to the nearest limit. The cast cuts
// toward zero, so -2.9 gives -2.
std::int32_t named_value(FLOAT64 value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

// Keeps only the first raw pair; use parse_var_assignments where a setting may stand for several.
// Relies on the list not being empty.
std::pair<std::uint32_t, FLOAT64> parse_var_assignment(std::string_view text) {
  const auto all = parse_var_assignments(text);
  return all.front();
}

std::vector<std::pair<std::uint32_t, FLOAT64>> parse_var_assignments(std::string_view text) {
  auto eq = text.find('=');
  if (eq == std::string_view::npos) {
    throw HostError("malformed variable setting " + quoted(text) + ": expected VARIABLE=VALUE");
  }
  // The value is parsed before the dictionary is asked, so a malformed number is reported ahead of
  // any complaint about the variable.
  const auto raw =
      dictionary::resolve_assignment(text.substr(0, eq), parse_value(text.substr(eq + 1)));
  std::vector<std::pair<std::uint32_t, FLOAT64>> out;
  for (std::size_t i = 0; i < raw.count; ++i) out.emplace_back(raw.raw[i].token, raw.raw[i].value);
  return out;
}

std::pair<std::string, std::int32_t> parse_named_assignment(std::string_view text) {
  auto eq = text.find('=');
  if (eq == std::string_view::npos || eq == 0) {
    throw HostError("malformed named variable setting " + quoted(text) + ": expected NAME=VALUE");
  }
  return {std::string(text.substr(0, eq)), named_value(parse_value(text.substr(eq + 1)))};
}

Step parse_step(std::string_view text) {
  Step step;
  // Only the stored copy is cut to 200 bytes; parsing below uses the whole text.
  step.text = std::string(text.substr(0, 200));
  if (text == "cycle") {
    step.kind = Step::Kind::Cycle;
    return step;
  }
  if (text.starts_with("click:")) {
    std::string_view rest = text.substr(6);
    std::string_view mode;
    // The optional parts come off from both ends. "click:radio_1:155,5:right" first gives gauge
    // radio_1, then mode "right", and leaves "155,5" for the coordinates.
    if (auto colon = rest.find(':');
        colon != std::string_view::npos && is_name(rest.substr(0, colon))) {
      step.gauge = std::string(rest.substr(0, colon));
      rest = rest.substr(colon + 1);
    }
    if (auto colon = rest.find(':'); colon != std::string_view::npos) {
      mode = rest.substr(colon + 1);
      rest = rest.substr(0, colon);
    }
    auto comma = rest.find(',');
    step.kind = Step::Kind::Click;
    if (comma == std::string_view::npos || !parse_int(rest.substr(0, comma), step.x) ||
        !parse_int(rest.substr(comma + 1), step.y)) {
      throw HostError("malformed step " + quoted(text) +
                      ": expected click:[GAUGE:]X,Y[:held|:right]");
    }
    // An empty mode means a left click only when no colon was written: "click:155,5:" also has an
    // empty mode, but is refused below.
    if (mode.empty() && text.back() != ':') {
      step.click = Click::Left;
    } else if (mode == "held") {
      step.click = Click::LeftHeld;
    } else if (mode == "right") {
      step.click = Click::Right;
    } else {
      throw HostError("malformed step " + quoted(text) + ": click mode must be held or right");
    }
    return step;
  }
  if (text.starts_with("set:")) {
    auto all = parse_var_assignments(text.substr(4));
    step.kind = Step::Kind::Set;
    // The first pair goes into the step itself and the others into more_sets, so both must be
    // applied to carry out the whole setting.
    step.token = all.front().first;
    step.value = all.front().second;
    step.more_sets.assign(all.begin() + 1, all.end());
    return step;
  }
  if (text.starts_with("named:")) {
    auto [name, value] = parse_named_assignment(text.substr(6));
    step.kind = Step::Kind::Named;
    step.name = name;
    // Already clamped and cut to a whole number: "named:display=2.9" stores 2.
    step.value = value;
    return step;
  }
  throw HostError("unknown step " + quoted(text) +
                  ": expected cycle, click:[GAUGE:]X,Y[:held|:right], set:VARIABLE=VALUE or "
                  "named:NAME=VALUE");
}

// Values are set in the order listed, all variables before the named ones.
void apply_initial(Host& host, const Scenario& scenario) {
  // (var_texts and named_texts are for messages only.)
  for (const auto& [token, value] : scenario.vars) host.set_var(token, value);
  for (const auto& [name, value] : scenario.named) host.set_named(name, value);
}

}  // namespace panelhost
