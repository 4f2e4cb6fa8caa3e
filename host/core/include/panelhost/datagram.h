// Live data datagrams: the text a simulator (or `panelhost send`) sends the
// panel over UDP, and the key-event datagrams the panel sends back.
//
//   indicated_airspeed=251.5,altitude=10020,com1_preset_bcd=0x1895
//   event=0x10065,arg=0,name=com1_preset_mhz_inc
//
// Pairs NAME=VALUE separated by commas or newlines (spaces, tabs and carriage
// returns around them are ignored, empty pairs too). NAME is a dictionary name,
// a token in decimal or 0x-hex, or a named host variable ("display"). VALUE is
// a decimal number or a 0x-hex integer. One datagram is one batch: it is
// applied whole between two panel cycles, or, when anything in it is wrong,
// not at all.
//
// The parser needs nothing but the dictionary, allocates only the batch it
// returns and never throws for any input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "frame/host_records.h"

namespace panelhost::datagram {

// Bounds: a longer datagram is refused whole (TooLarge); more pairs, or a
// longer name or value, make it Malformed.
inline constexpr std::size_t MAX_BYTES = 8192;
inline constexpr std::size_t MAX_PAIRS = 256;
inline constexpr std::size_t MAX_FIELD = 64;

// Why a datagram was refused; the receiver counts each kind.
enum class Fault : std::uint8_t { None, TooLarge, Malformed, UnknownName, NotANumber };
inline constexpr std::size_t FAULT_KINDS = 5;
// "too_large", "malformed", "unknown_name", "not_a_number" ("none" for None).
const char* fault_name(Fault fault);

struct Assignment {
  std::uint32_t token = 0;  // the host variable, when `named` is empty
  std::string named;        // a named host variable
  FLOAT64 value = 0;
  bool operator==(const Assignment&) const = default;
};

struct Event {
  ID32 id = 0;
  std::uint32_t arg = 0;
  bool operator==(const Event&) const = default;
};

struct Parsed {
  Fault fault = Fault::None;
  // One line for the log and the page when refused; the datagram's text in it
  // is quoted as every error quotes input (panelhost/quote.h).
  std::string error;
  std::vector<Assignment> batch;  // in datagram order
  std::optional<Event> event;     // an event datagram instead of a batch
  bool ok() const { return fault == Fault::None; }
};

struct Options {
  // nan, inf and -inf are refused as not-a-number unless this is set.
  bool allow_non_finite = false;
  // Named host variables a datagram may set besides the dictionary's.
  std::span<const std::string_view> named = default_named();
  static std::span<const std::string_view> default_named();
};

Parsed parse(std::string_view bytes, const Options& options = {});

// The datagram of a batch: dictionary names where the dictionary knows the
// token, 0x-hex tokens otherwise; values in the shortest text that reads back
// to the same double. Parsing the result gives the batch back.
std::string format_batch(std::span<const Assignment> batch);
// "event=0x10065,arg=0,name=com1_preset_mhz_inc\n" (no name when the dictionary
// has none), ending in a line end.
std::string format_event(const Event& event);

}  // namespace panelhost::datagram
