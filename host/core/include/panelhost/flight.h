// Flights: a scripted sequence of panel states that a person writes, a diff
// reads and the host replays exactly. The format is described in
// docs/scenarios.md; in short:
//
//   # comment
//   time,indicated_airspeed,altitude,gear_position
//   0,0,400,16383
//   30,140,,          <- an empty cell keeps the variable's course
//   @12.5 named:display=1 click:radio_1:155,5 key:com_stby_swap set:67=1
//
// Each `time,...` header starts a table; its rows are keyframes in seconds.
// Continuous variables (as the dictionary marks them) are interpolated
// linearly between their keyframes, discrete ones step at them; a header cell
// NAME:step or NAME:linear says otherwise for its column. `@TIME` lines
// carry events. Nothing here draws: the player that drives a panel from a
// flight is in panelhost/flight_player.h.
//
// A flight file of any length plays: the tables (keyframes) are held in
// memory, up to MAX_FLIGHT_TABLE_BYTES of table lines, while the events of a
// long file (a recording is nothing but `@TIME` lines) are read from the file
// as the flight plays, after one pass that checks every line and notes where
// in the file each stretch of time begins (FlightEvents).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "frame/host_records.h"
#include "panelhost/host.h"

namespace panelhost {

// The latest time a flight may name, in seconds (a day): a player reaches
// every time by running the cycles before it.
inline constexpr double MAX_FLIGHT_TIME = 86400;
// The longest line a flight may have. A recording breaks its lines well below.
inline constexpr std::size_t MAX_FLIGHT_LINE_BYTES = 64u << 10;
// The most table lines (the header and keyframe rows) a flight may have, in
// bytes: they are held in memory.
inline constexpr std::size_t MAX_FLIGHT_TABLE_BYTES = 4u << 20;
// The most events a flight may have within one second of its time (from one
// whole second to the next): what one panel cycle carries out stays bounded.
// A recording leaves out what goes beyond, and counts it.
inline constexpr std::uint32_t MAX_FLIGHT_EVENTS_PER_SECOND = 100000;
// Flight files larger than this are streamed (their events read as the
// flight plays) rather than read whole.
inline constexpr std::uint64_t FLIGHT_STREAM_ABOVE_BYTES = 1u << 20;

struct FlightEvent {
  enum class Kind { Click, Named, Key, Set };
  Kind kind = Kind::Click;
  double time = 0;
  int line = 0;      // in the file it came from
  std::string text;  // as written: "click:radio_1:155,5"
  // Click: at gauge pixel (x, y) of the panel's gauge of module `gauge`, or at
  // panel pixel (x, y) when `gauge` is empty.
  std::string gauge;
  int x = 0;
  int y = 0;
  Click click = Click::Left;
  // Named: name = value.
  std::string name;
  std::int32_t named_value = 0;
  // Key: sent with its argument as if a gauge had sent it.
  ID32 key = 0;
  std::uint32_t key_arg = 0;
  // Set: token = value, once.
  std::uint32_t token = 0;
  FLOAT64 value = 0;
};

// One variable's course: keyframes in time order.
struct FlightTrack {
  std::uint32_t token = 0;
  std::string column;  // the header cell as written
  bool stepped = false;
  std::vector<std::pair<double, FLOAT64>> keys;

  // The value at time t: nothing before the first keyframe (the flight leaves
  // the variable alone until then), the last value after the last one.
  std::optional<FLOAT64> value_at(double t) const;
};

// The events of a flight streamed from its file (opaque: what FlightEvents
// reads from).
class FlightEventFile;

struct Flight {
  std::string name;  // the file name or the built-in flight's name
  std::vector<FlightTrack> tracks;
  // In time order (file order among equal times). Empty when the events are
  // streamed from the file (`streamed`): FlightEvents reads either.
  std::vector<FlightEvent> events;
  std::shared_ptr<const FlightEventFile> streamed;

  // The time of the last keyframe or event, in seconds.
  double duration() const;
  // Every variable the flight sets at time t (tracks that have started).
  std::vector<std::pair<std::uint32_t, FLOAT64>> values_at(double t) const;
  // The events with from < time <= to of `events` (a flight held in memory;
  // FlightEvents reads a streamed one as well).
  std::span<const FlightEvent> events_between(double from, double to) const;
  // The track of a token, or null.
  const FlightTrack* track(std::uint32_t token) const;
};

// Parses a flight. Throws HostError "FILE:LINE: what is wrong"; a flight with
// an error is never returned in part.
Flight parse_flight(std::string_view text, const std::string& file_name);

// The flights compiled into the host: "flight" (a complete short flight) and
// "abnormal" (an engine failure in climb, an approach to stall, a door opened
// on the ground). Also shipped as scenarios/<name>.csv.
std::span<const std::string_view> builtin_flight_names();
// The text of a built-in flight; throws HostError for an unknown name.
std::string_view builtin_flight_text(std::string_view name);
Flight builtin_flight(std::string_view name);

// A built-in flight's name or a path to a flight file: a file larger than
// `stream_above` bytes has its events streamed. The whole file is checked
// first either way. Throws HostError "FILE:LINE: what is wrong".
Flight load_flight(const std::string& name_or_path,
                   std::uint64_t stream_above = FLIGHT_STREAM_ABOVE_BYTES);

// Reads a flight's events in time order, from memory or from its file, with
// memory bounded by the longest line and the events of one call. Reading goes
// forward; a call whose `from` is not the last call's `to` (a seek, either
// way) starts again from the place in the file noted for that time.
class FlightEvents {
 public:
  // `flight` must outlive the reader.
  explicit FlightEvents(const Flight& flight);
  ~FlightEvents();
  FlightEvents(const FlightEvents&) = delete;
  FlightEvents& operator=(const FlightEvents&) = delete;

  // The events with from < time <= to, valid until the next call. Throws
  // HostError "FILE:LINE: ..." when a streamed file no longer reads as it did
  // (it was changed in place while it played).
  std::span<const FlightEvent> between(double from, double to);

  // For a streamed flight: the bytes the reader holds (its line buffer and
  // the events of the last call) and the places noted in the file; 0 for a
  // flight in memory.
  std::size_t buffered_bytes() const;
  std::size_t index_size() const;

 private:
  struct Stream;
  const Flight* flight_;
  std::unique_ptr<Stream> stream_;
};

// One event as written in a flight file (for the parser and for tools that
// take single events); throws HostError naming the text.
FlightEvent parse_flight_event(std::string_view text);

}  // namespace panelhost
