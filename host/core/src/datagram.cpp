/*
 * Turns one text datagram into either a batch of variable assignments or a single event, and
 * formats both back into text. A Parser splits the bytes into pairs, hands them to event when the
 * first name is "event", and otherwise resolves, converts and collects them one by one. Bad input
 * is reported in the result rather than thrown: the first fault clears what was collected, so a
 * caller gets the whole datagram or nothing. The pairs are views into the caller's bytes, which
 * must outlive the parse.
 */
#include "panelhost/datagram.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>

#include "panelhost/dictionary.h"
#include "panelhost/quote.h"

namespace panelhost::datagram {

namespace {

constexpr std::array<std::string_view, 1> DEFAULT_NAMED = {"display"};

// '\r' counts as space so that CRLF line ends leave nothing behind; '\n' is absent because split
// cuts there.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool has_hex_prefix(std::string_view s) {
  // Needs a character after the x, so a bare "0x" is read as decimal and refused at the x.
  return s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
}

// Whole text as an unsigned integer, decimal or 0x-hex.
bool parse_unsigned(std::string_view s, std::uint64_t& out) {
  int base = 10;
  if (has_hex_prefix(s)) {
    s.remove_prefix(2);
    base = 16;
  }
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out, base);
  // from_chars stops at the first character it cannot use, so "12abc" is caught by the end test
  // and a number past 64 bits by the error code.
  return ec == std::errc() && p == s.data() + s.size();
}

// A decimal number or a 0x-hex integer, optionally signed; nan, inf and -inf
// only when allowed. Nothing else: no "infinity", no "nan(...)", no hex floats.
bool parse_number(std::string_view s, bool allow_non_finite, double& out) {
  if (allow_non_finite) {
    if (s == "nan") {
      out = std::numeric_limits<double>::quiet_NaN();
      return true;
    }
    if (s == "inf" || s == "+inf") {
      out = std::numeric_limits<double>::infinity();
      return true;
    }
    if (s == "-inf") {
      out = -std::numeric_limits<double>::infinity();
      return true;
    }
  }
  // The sign is taken off by hand because from_chars takes no leading plus. A second sign, as in
  // "+-5", then fails the digit test below.
  bool negative = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return false;
  if (has_hex_prefix(s)) {
    std::uint64_t v = 0;
    if (!parse_unsigned(s, v)) return false;
    out = negative ? -static_cast<double>(v) : static_cast<double>(v);
    return true;
  }
  // Digits, an optional point and an optional exponent; from_chars alone would
  // also take "inf" and "nan".
  if (!is_digit(s[0]) && !(s[0] == '.' && s.size() > 1 && is_digit(s[1]))) return false;
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // Refuses trailing text ("5kt") and numbers out of a double's range ("1e999").
  if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return false;
  out = negative ? -v : v;
  return true;
}

struct Pair {
  std::string_view name;
  std::string_view value;
};

// Good for one run: the result is moved out when run returns.
class Parser {
 public:
  Parser(std::string_view bytes, const Options& options) : bytes_(bytes), options_(options) {}

  Parsed run() {
    if (bytes_.size() > MAX_BYTES) {
      return fail(Fault::TooLarge, "datagram of " + std::to_string(bytes_.size()) +
                                       " bytes, more than " + std::to_string(MAX_BYTES));
    }
    std::vector<Pair> pairs;
    if (!split(pairs)) return std::move(result_);
    if (pairs.empty()) return fail(Fault::Malformed, "empty datagram");
    // Only the first name makes an event datagram; a later "event" is looked up like a variable
    // name.
    if (pairs.front().name == "event") return event(pairs);
    result_.batch.reserve(pairs.size());
    for (const Pair& pair : pairs) {
      Assignment a;
      const dictionary::Derived* derived = nullptr;
      // A leading digit marks a token, so the derived lookup is skipped. Indexing is valid because
      // split refuses empty names. A derived name is tried before the dictionary's variables and
      // the named ones.
      if (!is_digit(pair.name[0])) derived = dictionary::find_derived(pair.name);
      if (derived == nullptr && !resolve(pair.name, a)) return std::move(result_);
      if (!number(pair, a.value)) return std::move(result_);
      // A named variable is a 32-bit integer: a value it cannot hold is refused,
      // as the API refuses it, never converted.
      if (!a.named.empty() && !(a.value > -2147483649.0 && a.value < 2147483648.0)) {
        // The limits are open so that fractions truncating into range pass: 2147483647.5 is
        // accepted, 2147483648 is not. NaN fails both comparisons and ends up here too, even when
        // the options allow non-finite values.
        return fail(Fault::NotANumber, "'" + std::string(pair.name) + "' set to " +
                                           quote(pair.value, 40) +
                                           ", outside a 32-bit whole number");
      }
      dictionary::Converted raw;
      if (derived != nullptr) {
        // A human unit: converted here, at the edge, into the platform's
        // encoding (the ADF frequency into its two words).
        std::string why;
        if (!dictionary::to_raw(*derived, a.value, raw, why)) {
          return fail(Fault::NotANumber, why);
        }
      } else {
        // One pass of the loop below, which then stores the assignment as resolved and leaves
        // raw's entries unused.
        raw.count = 1;
      }
      for (std::size_t i = 0; i < raw.count; ++i) {
        Assignment one = a;
        if (derived != nullptr) {
          one.token = raw.raw[i].token;
          one.value = raw.raw[i].value;
        }
        // Compares what is written, not how it was spelled: "16=1,0x10=2" is refused because both
        // are token 16. A derived name likewise clashes with the variable it encodes into.
        for (const Assignment& earlier : result_.batch) {
          if (earlier.token == one.token && earlier.named == one.named) {
            return fail(Fault::Malformed, "'" + std::string(pair.name) + "' given twice");
          }
        }
        result_.batch.push_back(std::move(one));
      }
    }
    return std::move(result_);
  }

 private:
  void set_fault(Fault fault, const std::string& why) {
    result_.fault = fault;
    // Drops the pairs already accepted, so a faulty datagram never leaves half a batch.
    result_.batch.clear();
    result_.event.reset();
    result_.error = std::string(fault_name(fault)) + ": " + why + " in datagram " + quote(bytes_);
  }
  Parsed fail(Fault fault, const std::string& why) {
    set_fault(fault, why);
    return std::move(result_);
  }

  bool split(std::vector<Pair>& pairs) {
    std::string_view rest = bytes_;
    while (true) {
      std::size_t end = rest.find_first_of(",\n");
      std::string_view item = trim(rest.substr(0, end));
      // Empty items are skipped and not counted: "a=1,,b=2" with a line end gives two pairs.
      if (!item.empty()) {
        if (pairs.size() == MAX_PAIRS) {
          set_fault(Fault::Malformed, "more than " + std::to_string(MAX_PAIRS) + " pairs");
          return false;
        }
        // Cuts at the first '=', so any further one stays in the value.
        std::size_t eq = item.find('=');
        if (eq == std::string_view::npos) {
          set_fault(Fault::Malformed, quote(item, 40) + " is not NAME=VALUE");
          return false;
        }
        Pair pair{trim(item.substr(0, eq)), trim(item.substr(eq + 1))};
        // An empty value is let through here: number refuses it later, while an event's "name="
        // may be empty.
        if (pair.name.empty() || pair.name.size() > MAX_FIELD || pair.value.size() > MAX_FIELD) {
          set_fault(Fault::Malformed, quote(item, 40) + " is not NAME=VALUE");
          return false;
        }
        // Names limited to these characters can go into later error messages without quote().
        for (char c : pair.name) {
          if (!is_name_char(c)) {
            set_fault(Fault::Malformed, "bad character in name " + quote(pair.name, 40));
            return false;
          }
        }
        pairs.push_back(pair);
      }
      if (end == std::string_view::npos) return true;
      rest.remove_prefix(end + 1);
    }
  }

  bool resolve(std::string_view name, Assignment& a) {
    // The first digit settles the kind: "12abc" is a malformed token, not an unknown name. A token
    // the dictionary does not list is accepted.
    if (is_digit(name[0])) {
      std::uint64_t token = 0;
      // Parsed in 64 bits so that 4294967296 is refused rather than wrapped to 0.
      if (!parse_unsigned(name, token) || token > std::numeric_limits<std::uint32_t>::max()) {
        set_fault(Fault::Malformed, "'" + std::string(name) + "' is not a token");
        return false;
      }
      a.token = static_cast<std::uint32_t>(token);
      return true;
    }
    if (const auto* v = dictionary::find_variable(name)) {
      a.token = v->token;
      return true;
    }
    for (std::string_view named : options_.named) {
      if (named == name) {
        a.named = std::string(name);
        return true;
      }
    }
    set_fault(Fault::UnknownName, "unknown variable '" + std::string(name) + "'");
    return false;
  }

  bool number(const Pair& pair, double& out) {
    if (parse_number(pair.value, options_.allow_non_finite, out)) return true;
    set_fault(Fault::NotANumber,
              "'" + std::string(pair.name) + "' set to " + quote(pair.value, 40));
    return false;
  }

  Parsed event(const std::vector<Pair>& pairs) {
    Event ev;
    std::uint64_t id = 0;
    const Pair& first = pairs.front();
    // As with tokens, a leading digit means a number, and an id missing from the dictionary is
    // accepted.
    if (!first.value.empty() && is_digit(first.value[0])) {
      if (!parse_unsigned(first.value, id) || id > std::numeric_limits<ID32>::max()) {
        return fail(Fault::NotANumber, "event " + quote(first.value, 40));
      }
      ev.id = static_cast<ID32>(id);
    } else if (const auto* k = dictionary::find_key_event(first.value)) {
      ev.id = k->id;
    } else {
      return fail(Fault::UnknownName, "unknown event " + quote(first.value, 40));
    }
    bool seen_arg = false;
    bool seen_name = false;
    for (std::size_t i = 1; i < pairs.size(); ++i) {
      const Pair& p = pairs[i];
      // A second arg fails this test and falls to the last branch, which refuses it; a second name
      // does the same.
      if (p.name == "arg" && !seen_arg) {
        seen_arg = true;
        double v = 0;
        std::uint64_t u = 0;
        // Unsigned text is tried first, up to 4294967295; then negative whole numbers down to
        // -2147483648. "5.0" and "+5" fit neither and are refused.
        if (parse_unsigned(p.value, u) && u <= std::numeric_limits<std::uint32_t>::max()) {
          ev.arg = static_cast<std::uint32_t>(u);
        } else if (parse_number(p.value, false, v) && v == std::trunc(v) && v < 0 &&
                   v >= std::numeric_limits<std::int32_t>::min()) {
          // Goes through int32 because converting a negative double straight to unsigned is
          // undefined. -1 becomes 4294967295.
          ev.arg = static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
        } else {
          return fail(Fault::NotANumber, "event argument " + quote(p.value, 40));
        }
      } else if (p.name == "name" && !seen_name) {
        seen_name = true;  // for people reading the traffic; the id decides
      } else {
        return fail(Fault::Malformed, "'" + std::string(p.name) + "' in an event datagram");
      }
    }
    result_.event = ev;
    return std::move(result_);
  }

  std::string_view bytes_;
  const Options& options_;
  Parsed result_;
};

// to_chars without a precision writes the shortest text that reads back as the same double,
// whatever the locale.
void append_number(std::string& out, double value) {
  std::array<char, 32> buf{};
  auto [p, ec] = std::to_chars(buf.data(), buf.data() + buf.size(), value);
  (void)ec;  // 32 characters hold any double
  out.append(buf.data(), p);
}

}  // namespace

std::span<const std::string_view> Options::default_named() { return DEFAULT_NAMED; }

const char* fault_name(Fault fault) {
  switch (fault) {
    case Fault::None:
      return "none";
    case Fault::TooLarge:
      return "too_large";
    case Fault::Malformed:
      return "malformed";
    case Fault::UnknownName:
      return "unknown_name";
    case Fault::NotANumber:
      return "not_a_number";
  }
  return "none";
}

Parsed parse(std::string_view bytes, const Options& options) {
  return Parser(bytes, options).run();
}

// Writes the form parse reads: a named variable's own name, else the dictionary name, else the
// token in hex. Reading a named variable back needs its name in the options.
std::string format_batch(std::span<const Assignment> batch) {
  std::string out;
  for (const Assignment& a : batch) {
    if (!out.empty()) out += ',';
    if (!a.named.empty()) {
      out += a.named;
    } else if (std::string_view name = dictionary::variable_name(a.token); !name.empty()) {
      out += name;
    } else {
      out += dictionary::hex(a.token);
    }
    out += '=';
    append_number(out, a.value);
  }
  return out;
}

// The argument is written unsigned, so one parsed from -1 appears as 4294967295, which parse
// accepts as the same 32 bits.
std::string format_event(const Event& event) {
  std::string out = "event=" + dictionary::hex(event.id) + ",arg=" + std::to_string(event.arg);
  if (std::string_view name = dictionary::key_event_name(event.id); !name.empty()) {
    out += ",name=";
    out += name;
  }
  // A line end, so a reader that splits a stream into lines (FlightGear's
  // generic input) never joins two events.
  out += '\n';
  return out;
}

}  // namespace panelhost::datagram
