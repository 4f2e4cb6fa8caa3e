// The built-in flights: scenarios/flight.csv and scenarios/abnormal.csv,
// embedded at build time.
#include <array>
#include <cstddef>
#include <string>

#include "panelhost/error.h"
#include "panelhost/flight.h"

extern const unsigned char panelhost_flight_flight[];
extern const std::size_t panelhost_flight_flight_size;
extern const unsigned char panelhost_flight_abnormal[];
extern const std::size_t panelhost_flight_abnormal_size;

namespace panelhost {

namespace {

constexpr std::array<std::string_view, 2> kNames = {"flight", "abnormal"};

// A view of the embedded bytes, not a copy. The length comes from the size symbol, so no
// terminating zero is needed, and the view stays valid for the whole run.
std::string_view text_of(const unsigned char* bytes, std::size_t size) {
  return {reinterpret_cast<const char*>(bytes), size};
}

}  // namespace

std::span<const std::string_view> builtin_flight_names() { return kNames; }

// Keep these names, the list in the message and kNames in step: a name added only to kNames would
// be listed but throw here.
std::string_view builtin_flight_text(std::string_view name) {
  if (name == "flight") return text_of(panelhost_flight_flight, panelhost_flight_flight_size);
  if (name == "abnormal") return text_of(panelhost_flight_abnormal, panelhost_flight_abnormal_size);
  throw HostError("no built-in flight '" + std::string(name) + "' (flight, abnormal)");
}

}  // namespace panelhost
