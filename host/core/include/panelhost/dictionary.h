// The variable dictionary: every host variable the panel's gauges read and
// every key event they send, by name. The data lives in host/variables.json
// and is compiled into the host; a test keeps it in step with the gauges.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "frame/host_records.h"

namespace panelhost::dictionary {

// How a variable moves between the keyframes of a flight: continuous values
// are interpolated, discrete ones (flags, BCD frequencies, positions) step.
enum class Motion { Continuous, Discrete };

struct Variable {
  std::uint32_t token = 0;
  std::string_view name;         // lower case with underscores: "indicated_airspeed"
  std::string_view unit;         // "knots", "feet", "Rankine", "psf", "BCD", "flag", ...
  std::string_view description;  // one line: what it is and how the gauges use it
  std::string_view sign;         // which way positive goes, for directional variables ("" else)
  double min = 0;                // a typical range, for sliders and sanity checks
  double max = 0;
  Motion motion = Motion::Continuous;
  std::span<const std::string_view> readers;  // deliverables that read it
};

// A derived name: a variable in the unit a feed author has (degrees, MHz, a
// squawk, feet), which the host converts into the platform's encoding of the
// base variable. Accepted wherever a variable is set (--var, set:, flight
// columns, datagrams, the API); `vars` lists them with their base.
enum class Conversion {
  LatitudeDegrees,           // metres along the meridian, 40007000 to the turn
  LongitudeDegrees,          // 2^-48 turn
  WaypointLongitudeDegrees,  // 1/11930464 degree
  ComMhz,                    // four BCD digits 1AB.CD, 118.00 to 136.99
  NavMhz,                    // four BCD digits 1AB.CD, 108.00 to 117.99
  AdfKhz,                    // two BCD words: HTU in the first, thousands and tenths in the second
  Squawk,                    // four octal digits in BCD
  ElevationFeet,             // 1/256 metre, 3.28 feet to the metre
  FeetToMetres,              // metres, 3.28 feet to the metre
  CelsiusToRankine,          // C x 9/5 + 492, the gauges' own
  PsiToPsf,                  // x 144
  TatCelsius,                // degrees Celsius / 256
  Fraction16383,             // 0..1 to 0..16383
};

struct Derived {
  std::string_view name;    // "com1_active_mhz"
  std::uint32_t token = 0;  // the base variable (for AdfKhz the first of two)
  std::string_view unit;
  std::string_view description;
  double min = 0;  // the accepted range, in the derived unit
  double max = 0;
  Conversion conversion = Conversion::LatitudeDegrees;
};

// One platform value of a converted derived value.
struct RawValue {
  std::uint32_t token = 0;
  double value = 0;
};
struct Converted {
  RawValue raw[2];
  std::size_t count = 0;  // 1, or 2 for the ADF frequency
};

std::span<const Derived> derived();  // in data file order
const Derived* find_derived(std::string_view name);
// The platform values of `value` in the derived unit, or the reason it has
// none (out of range, not a number, a digit the encoding cannot hold), as one
// line naming the variable. Never throws.
bool to_raw(const Derived& d, double value, Converted& out, std::string& error);
// The derived unit's value of platform values (`extra` is the second word of
// the ADF frequency); nullopt when they are not a valid encoding. Values
// that to_raw made come back exactly for the digit encodings, and to within
// rounding of the last bit for the scaled ones.
std::optional<double> from_raw(const Derived& d, double value, double extra = 0);

struct KeyEvent {
  ID32 id = 0;
  std::string_view name;    // lower case with underscores: "com_fract_inc"
  std::string_view action;  // what this host does with it, one line ("" = only logged)
  std::span<const std::string_view> senders;  // deliverables that send it
};

std::span<const Variable> variables();   // ordered by token
std::span<const KeyEvent> key_events();  // ordered by id

const Variable* find_variable(std::uint32_t token);
const Variable* find_variable(std::string_view name);
const KeyEvent* find_key_event(ID32 id);
const KeyEvent* find_key_event(std::string_view name);

// A variable named on a command line, in a flight file or a datagram: a
// dictionary name, or a token in decimal or 0x-hex (a token outside the
// dictionary is accepted: a gauge of someone else's may read it). Throws
// HostError naming the text (and the closest name, where one is close).
std::uint32_t resolve_variable(std::string_view text);
// A key event by name or by id in decimal or 0x-hex. Throws HostError.
ID32 resolve_key_event(std::string_view text);

// The name of a token, or "" when the dictionary does not know it.
std::string_view variable_name(std::uint32_t token);
std::string_view key_event_name(ID32 id);

// VARIABLE=VALUE where VARIABLE may be a derived name: the platform values to
// set (one, or two for the ADF frequency). VALUE is parsed by the caller.
// Throws HostError naming the text.
Converted resolve_assignment(std::string_view name, double value);

// "0x4A": how every document writes a token or an id.
std::string hex(std::uint32_t value);

}  // namespace panelhost::dictionary
