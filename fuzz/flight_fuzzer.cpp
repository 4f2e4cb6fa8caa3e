// Flight files under any bytes: the parser either throws HostError naming the
// file, or returns a flight whose events are in time order and whose tracks
// answer for any time.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "panelhost/error.h"
#include "panelhost/flight.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "INVARIANT BROKEN: %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  panelhost::Flight flight;
  try {
    flight = panelhost::parse_flight(text, "fuzz.csv");
  } catch (const panelhost::HostError& e) {
    if (!std::string_view(e.what()).starts_with("fuzz.csv")) fail("an error without the file name");
    return 0;
  }
  for (std::size_t i = 1; i < flight.events.size(); ++i) {
    if (flight.events[i].time < flight.events[i - 1].time) fail("events out of time order");
  }
  for (const auto& track : flight.tracks) {
    if (track.keys.empty()) fail("a track without keyframes");
    for (std::size_t i = 1; i < track.keys.size(); ++i) {
      if (track.keys[i].first < track.keys[i - 1].first) fail("keyframes out of time order");
    }
  }
  const double end = flight.duration();
  for (double t : {-1.0, 0.0, end / 3, end / 2, end, end + 1, std::nan("")}) {
    flight.values_at(t);
    flight.events_between(t - 1, t);
  }
  return 0;
}
