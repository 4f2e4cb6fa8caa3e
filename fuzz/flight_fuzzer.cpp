// Flight files under any bytes: the parser either throws HostError naming the
// file, or returns a flight whose events are in time order and whose tracks
// answer for any time. The same bytes in a file, streamed (its events read
// from the file as they come due), give the same error or the same flight.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "panelhost/error.h"
#include "panelhost/flight.h"

namespace {

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "INVARIANT BROKEN: %s\n", what);
  std::abort();
}

const std::string& scratch_file() {
  static const std::string path = (std::filesystem::temp_directory_path() /
                                   ("flight_fuzzer_" + std::to_string(::getpid()) + ".csv"))
                                      .string();
  static const bool removed_at_exit = [] {
    return std::atexit([] { std::remove(scratch_file().c_str()); }) == 0;
  }();
  (void)removed_at_exit;
  return path;
}

// The error after "FILE:", or "" for none.
std::string error_of(const std::string& file, const std::function<void()>& load) {
  try {
    load();
  } catch (const panelhost::HostError& e) {
    const std::string_view what = e.what();
    if (!what.starts_with(file + ":")) fail("an error without the file name");
    return std::string(what.substr(file.size() + 1));
  }
  return "";
}

std::string listing(std::span<const panelhost::FlightEvent> events) {
  std::string out;
  for (const auto& e : events) {
    out += std::to_string(e.time) + " " + std::to_string(e.line) + " " + e.text + "\n";
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  panelhost::Flight flight;
  const std::string error =
      error_of("fuzz.csv", [&] { flight = panelhost::parse_flight(text, "fuzz.csv"); });

  const std::string& file = scratch_file();
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(text.data(), static_cast<std::streamsize>(size));
  panelhost::Flight streamed;
  const std::string streamed_error =
      error_of(file, [&] { streamed = panelhost::load_flight(file, 0); });
  // A line too long is measured as far as the reader looked.
  const bool too_long = error.find(": a line of ") != std::string::npos &&
                        streamed_error.find(": a line of ") != std::string::npos;
  if (streamed_error != error && !too_long) fail("streamed, the file reads otherwise");
  if (!error.empty()) return 0;

  if (streamed.tracks.size() != flight.tracks.size()) fail("streamed, other tracks");
  if (streamed.duration() != flight.duration()) fail("streamed, another duration");
  panelhost::FlightEvents events(streamed);
  const double whole = flight.duration();
  for (const auto& [from, to] : {std::pair{-1.0, 0.0},
                                 {0.0, whole / 3},
                                 {whole / 3, whole},
                                 {whole / 2, whole + 1},
                                 {-1.0, whole},
                                 {0.0, 0.0}}) {
    try {
      if (listing(events.between(from, to)) != listing(flight.events_between(from, to))) {
        fail("streamed, other events");
      }
    } catch (const panelhost::HostError&) {
      fail("streamed, an unchanged file failed to read again");
    }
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
