#pragma once

#include <cstdint>
#include <span>

#include "frame/host_records.h"

namespace panelhost {

class Host;

// What this host does for the key events the panel's gauges send: each action
// changes host variables, which the gauges read on their next cycle (a tuning
// click shows the new frequency after the next cycle). Events without an
// action are only logged.
struct KeyAction {
  ID32 id;
  const char* name;
  void (*apply)(Host& host);
};

std::span<const KeyAction> key_actions();
// The action of an event, or null.
const KeyAction* find_key_action(ID32 id);

// Four BCD digits of a host value (the low 16 bits of its truncated value; 0 for
// NaN and infinities) and back.
std::uint32_t bcd_of(FLOAT64 value);
int bcd_digit(std::uint32_t bcd, int position);  // position 0 = least significant
std::uint32_t with_bcd_digit(std::uint32_t bcd, int position, int digit);

}  // namespace panelhost
