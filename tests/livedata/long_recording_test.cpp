// A recording of any length plays back: its events are read from the file as
// they come due, through a bounded buffer, and seeks either way land where
// reading the whole file would.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "panelhost/error.h"
#include "panelhost/files.h"
#include "panelhost/flight.h"
#include "panelhost/livedata/recorder.h"

namespace {

namespace fs = std::filesystem;
using panelhost::Flight;
using panelhost::FlightEvent;
using panelhost::FlightEvents;
using panelhost::livedata::Recorder;

constexpr double RATE = 18;
constexpr std::uint32_t kAirspeed = 61;
constexpr std::uint32_t kAltitude = 74;

fs::path temp_path(const std::string& name) {
  return fs::temp_directory_path() / ("long_recording_" + std::to_string(::getpid()) + "_" + name);
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a reader gave, comparable: time, line and text of each event.
std::string listing(std::span<const FlightEvent> events) {
  std::string out;
  for (const auto& e : events) {
    out += std::to_string(e.time) + " " + std::to_string(e.line) + " " + e.text + "\n";
  }
  return out;
}

bool same(std::span<const FlightEvent> a, std::span<const FlightEvent> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].time != b[i].time || a[i].line != b[i].line || a[i].text != b[i].text) return false;
  }
  return true;
}

// A session of 45 minutes at 18 cycles a second: altitude and airspeed
// change every cycle, the display now and then, a click; one cycle where a
// flood of writes fills several lines. About 4.5 MB for 50,000 cycles.
fs::path record_long_session(int cycles, int flood_cycle) {
  const fs::path file = temp_path("session.csv");
  Recorder recorder(file, RATE);
  for (int k = 0; k < cycles; ++k) {
    const double t = k / RATE;
    recorder.variable(t, kAltitude, 1000.123456789 + k);
    recorder.variable(t, kAirspeed, 100.123456789 + k % 200);
    if (k % 1000 == 0) recorder.named(t, "display", k / 1000 % 2);
    if (k % 5000 == 2500) recorder.click(t, "radio_1", 155, 5, panelhost::Click::Left);
    if (k == flood_cycle) {
      for (std::uint32_t i = 0; i < 2000; ++i) recorder.variable(t, 100000 + i, i);
    }
  }
  recorder.finish();
  return file;
}

TEST(LongRecording, PlaysFromTheFileAndSeeksBothWaysAsTheWholeFileReads) {
  const int cycles = 50000;
  const int flood = 777;
  const fs::path file = record_long_session(cycles, flood);
  const std::string text = slurp(file);
  // Larger than any input file read whole.
  ASSERT_GT(text.size(), panelhost::MAX_INPUT_FILE_BYTES);
  // No line longer than the recorder breaks them at (the flood is several lines).
  std::size_t longest = 0;
  for (std::size_t at = 0; at < text.size();) {
    const auto nl = text.find('\n', at);
    longest = std::max(longest, nl - at);
    at = nl + 1;
  }
  EXPECT_LE(longest, Recorder::LINE_BYTES);
  EXPECT_GT(longest, Recorder::LINE_BYTES / 2);

  const Flight whole = panelhost::parse_flight(text, file.string());
  const Flight streamed = panelhost::load_flight(file.string());
  fs::remove(file);  // the open file stays readable
  ASSERT_TRUE(streamed.streamed);
  EXPECT_TRUE(streamed.events.empty());
  EXPECT_EQ(streamed.duration(), whole.duration());
  EXPECT_EQ(streamed.duration(), (cycles - 1) / RATE);

  // Played through one cycle at a time, as the player does.
  FlightEvents events(streamed);
  std::size_t given = 0;
  std::size_t most_held = 0;
  double before = -1;
  for (int k = 0; k < cycles; ++k) {
    const double now = k / RATE;
    const auto got = events.between(before, now);
    const auto want = whole.events_between(before, now);
    ASSERT_TRUE(same(got, want)) << "cycle " << k << "\n" << listing(got) << "\n" << listing(want);
    if (k == flood) {
      EXPECT_EQ(got.size(), 2002u);
    }
    given += got.size();
    most_held = std::max(most_held, events.buffered_bytes());
    before = now;
  }
  EXPECT_EQ(given, whole.events.size());
  // Memory: a line buffer and a cycle's events, whatever the file's size; the
  // index keeps at most a thousand places, spread over the file.
  EXPECT_LT(most_held, 1u << 20);
  EXPECT_GT(events.index_size(), 256u);
  EXPECT_LE(events.index_size(), 1024u);

  // Seeks back, forward, to the start, past the end, and twice in a row.
  const std::pair<double, double> seeks[] = {{2000, 2000 + 1 / RATE},
                                             {10, 10.5},
                                             {-1, 0},
                                             {0, 0.2},
                                             {flood / RATE - 0.01, flood / RATE},
                                             {2500, 2510},
                                             {2500, 2510},
                                             {2510, 2511},
                                             {2700, 1e5},
                                             {3.3, 3.3},
                                             {4, 2}};
  for (const auto& [from, to] : seeks) {
    EXPECT_EQ(listing(events.between(from, to)), listing(whole.events_between(from, to)))
        << from << " to " << to;
  }
}

TEST(LongRecording, ARecordingLeavesOutWhatOneSecondCannotHoldAndStillPlays) {
  const fs::path file = temp_path("crowded.csv");
  const std::uint32_t extra = 5;
  {
    Recorder recorder(file, RATE);
    for (std::uint32_t i = 0; i < panelhost::MAX_FLIGHT_EVENTS_PER_SECOND + extra; ++i) {
      recorder.variable(2.0 + (i % 18) / RATE, kAltitude, i);
    }
    recorder.variable(3.0, kAltitude, -1);  // the next second has room again
    EXPECT_EQ(recorder.skipped(), extra);
    recorder.finish();
  }
  const Flight flight = panelhost::load_flight(file.string(), 0);
  fs::remove(file);
  FlightEvents events(flight);
  EXPECT_EQ(events.between(-1, 2.99).size(), panelhost::MAX_FLIGHT_EVENTS_PER_SECOND);
  const auto last = events.between(2.99, 3);
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].value, -1);
}

// A line that does not read, in the middle of a file longer than one read:
// the error names the file and the line, and the same lines elsewhere are fine.
TEST(LongRecording, AMalformedLineMidFileIsReportedWithItsLine) {
  std::string head;
  for (int k = 0; k < 20000; ++k) {
    head += "@" + std::to_string(k / RATE) + " set:altitude=" + std::to_string(k) + "\n";
  }
  const std::string tail = "@2000 set:altitude=1\n";
  struct Case {
    std::string line;
    std::string error;  // after "FILE:20001: "
  };
  const Case cases[] = {
      {"@x set:altitude=1", "malformed time 'x'"},
      {"@1000 set:altitude=1", "event time 1000 is earlier than the event before it"},
      {"@1e9 set:altitude=1", "time '1e9' is after the latest a flight may have"},
      {"@1111 fly:away", "unknown event 'fly:away'"},
      {"@1111 set:altitude=\x1b[2J", "malformed value '\\e[2J'"},
      {"@1111 " + std::string(panelhost::MAX_FLIGHT_LINE_BYTES, 'a'), "a line of "},
  };
  const fs::path file = temp_path("bad.csv");
  for (const Case& c : cases) {
    std::ofstream(file, std::ios::binary) << head << c.line << "\n" << tail;
    std::string error = "(accepted)";
    try {
      panelhost::load_flight(file.string(), 0);
    } catch (const panelhost::HostError& e) {
      error = e.what();
    }
    EXPECT_TRUE(error.starts_with(file.string() + ":20001: " + c.error)) << error;
    EXPECT_LT(error.size(), 300u);
  }
  // The same lines without the bad one play.
  std::ofstream(file, std::ios::binary) << head << tail;
  EXPECT_EQ(panelhost::load_flight(file.string(), 0).duration(), 2000);
  fs::remove(file);
}

}  // namespace
