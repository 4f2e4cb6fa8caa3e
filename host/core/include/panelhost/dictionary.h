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
  double min = 0;                // a typical range, for sliders and sanity checks
  double max = 0;
  Motion motion = Motion::Continuous;
  std::span<const std::string_view> readers;  // deliverables that read it
};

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

// "0x4A": how every document writes a token or an id.
std::string hex(std::uint32_t value);

}  // namespace panelhost::dictionary
