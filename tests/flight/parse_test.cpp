// Flight files: what the parser accepts, what it refuses and where it says the
// fault is, and how a flight's variables move between keyframes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "panelhost/error.h"
#include "panelhost/flight.h"

namespace panelhost {
namespace {

// The flight texts below name variables by word while tracks are looked up by token, so each
// lookup through these constants also checks that the parser resolved the name to the right
// number.
constexpr std::uint32_t kAirspeed = 61;  // indicated_airspeed, continuous
constexpr std::uint32_t kGear = 332;     // gear_position, continuous in the dictionary
constexpr std::uint32_t kBrake = 323;    // parking_brake, discrete

// Reduces a parse to one string so that refusals and acceptances can be compared alike. Exceptions
// other than HostError are not caught and fail the calling test.
std::string error_of(const std::string& text) {
  try {
    // The parsed flight is dropped, since just the exception matters here. The name "f.csv" is a
    // label for the messages and opens each expected error.
    parse_flight(text, "f.csv");
  } catch (const HostError& e) {
    return e.what();
  }
  // Cannot be mistaken for a refusal, because the expected errors begin with "f.csv:".
  return "(accepted)";
}

struct Bad {
  const char* text;
  const char* error;  // the whole message must start with this
};

TEST(FlightParse, RefusesBadFilesNamingTheLine) {
  const Bad cases[] = {
      {"", "f.csv:1: no keyframes and no events"},
      {"# only a comment\n", "f.csv:1: no keyframes and no events"},
      {"0,1\n", "f.csv:1: a keyframe before any 'time,...' header line"},
      {"time\n", "f.csv:1: a table needs at least one variable"},
      {"time,indicated_airspeed,\n", "f.csv:1: column 3 has no name"},
      {"time,no_such_variable\n", "f.csv:1: "},
      {"time,altitude:sideways\n0,1\n", "f.csv:1: column 'altitude:sideways'"},
      {"time,altitude\n0,1\ntime,altitude\n",
       "f.csv:3: variable 'altitude' already has a column (line 1)"},
      {"time,altitude\n0,1,2\n", "f.csv:2: expected 2 cells as in the header (line 1), found 3"},
      {"time,altitude\n\n# gap\n0\n", "f.csv:4: expected 2 cells"},
      {"time,altitude\n0,1\n0,2\n", "f.csv:3: time 0 is not later than the keyframe before it"},
      {"time,altitude\n5,1\n2,2\n", "f.csv:3: time 2 is not later"},
      {"time,altitude\n-1,1\n", "f.csv:2: malformed time '-1'"},
      {"time,altitude\nsoon,1\n", "f.csv:2: malformed time 'soon'"},
      // Times a player can reach by running the cycles before them.
      {"time,altitude\n0,1\n1e300,2\n", "f.csv:3: time '1e300' is after the latest"},
      {"@86400.5 named:display=1\n", "f.csv:1: time '86400.5' is after the latest"},
      {"time,altitude\n0,12ft\n", "f.csv:2: malformed value '12ft'"},
      {"@1\n", "f.csv:1: no event after"},
      {"@x named:display=1\n", "f.csv:1: malformed time 'x'"},
      {"@2 named:display=1\n@1 named:display=0\n", "f.csv:2: event time 1 is earlier"},
      {"@1 jump:3\n", "f.csv:1: unknown event 'jump:3'"},
      {"@1 click:3\n", "f.csv:1: malformed click 'click:3'"},
      {"@1 click:radio_1:1,2:twice\n", "f.csv:1: malformed click"},
      {"@1 click::1,2\n", "f.csv:1: malformed click"},
      {"@1 named:display\n", "f.csv:1: malformed named variable setting"},
      {"@1 key:no_such_event\n", "f.csv:1: "},
      {"@1 key:com1_swap=-1\n", "f.csv:1: malformed key event argument"},
      {"@1 set:altitude\n", "f.csv:1: malformed setting 'set:altitude'"},
      {"time,altitude\n0,1\n1,2\n2,x\n", "f.csv:4: malformed value 'x'"},
  };
  for (const Bad& c : cases) {
    const std::string error = error_of(c.text);
    EXPECT_TRUE(error.starts_with(c.error)) << "file:\n" << c.text << "gave: " << error;
  }
}

// What a hostile file could make the host hold: one line, one second's
// events, the tables (the rest of a file may be any length: it is streamed).
TEST(FlightParse, RefusesWhatWouldHoldMemoryWithoutBound) {
  std::string crowded;
  for (std::uint32_t i = 0; i <= MAX_FLIGHT_EVENTS_PER_SECOND; i += 10) {
    crowded +=
        "@5.5 set:altitude=1 set:altitude=2 set:altitude=3 set:altitude=4 set:altitude=5 "
        "set:altitude=6 set:altitude=7 set:altitude=8 set:altitude=9 set:altitude=10\n";
  }
  std::string tables = "time,altitude\n";
  // Rows are 0.01 s apart, so times keep rising and stay under 2000 s when the size limit is
  // passed. The size is thus the one rule these rows break.
  for (int k = 0; tables.size() <= MAX_FLIGHT_TABLE_BYTES; ++k) {
    tables += std::to_string(k / 100.0) + ",1000000000\n";
  }
  struct Limit {
    std::string text;
    const char* error;
  };
  // The first case is 19 characters of event text plus 65536 spaces, which gives the 65555 in its
  // message; the newline is not counted. The tables case checks just the file name here, as its
  // line number depends on row lengths.
  const Limit cases[] = {
      {"@1 named:display=1 " + std::string(MAX_FLIGHT_LINE_BYTES, ' ') + "\n",
       "f.csv:1: a line of 65555 bytes or more, longer than the 65536"},
      {crowded, "f.csv:10001: more than 100000 events within the second from 5 s"},
      {tables, "f.csv:"},
  };
  for (const Limit& c : cases) {
    const std::string error = error_of(c.text);
    EXPECT_TRUE(error.starts_with(c.error)) << error;
  }
  EXPECT_NE(error_of(tables).find("the tables hold more than 4194304 bytes"), std::string::npos)
      << error_of(tables);
  // The same second's events over more lines: as many as one second may hold.
  crowded.resize(crowded.find('\n', crowded.size() / 2) + 1);
  // The cut above leaves 5001 lines, or 50010 events at 5.5 s, which is under the limit. The added
  // event at 6 s falls in the next second.
  EXPECT_EQ(error_of(crowded + "@6 named:display=1\n"), "(accepted)");
}

TEST(FlightParse, ErrorsSayWhichColumnHasTheBadValue) {
  // The altitude cell in the same row is valid, so the message has to pick out the third column
  // and not merely the row.
  const std::string e = error_of("time,altitude,indicated_airspeed\n0,1,fast\n");
  EXPECT_NE(e.find("in column 'indicated_airspeed'"), std::string::npos) << e;
}

TEST(FlightParse, ContinuousVariablesAreInterpolatedAndDiscreteOnesStep) {
  const Flight f = parse_flight(
      "time,indicated_airspeed,parking_brake\n"
      "10,100,1\n"
      "20,200,0\n",
      "f.csv");
  const FlightTrack* speed = f.track(kAirspeed);
  const FlightTrack* brake = f.track(kBrake);
  // Fatal checks, because both pointers are dereferenced from here on.
  ASSERT_NE(speed, nullptr);
  ASSERT_NE(brake, nullptr);
  // The header gives neither column a suffix, so the way each moves comes from the dictionary.
  EXPECT_FALSE(speed->stepped);
  EXPECT_TRUE(brake->stepped);
  struct Case {
    double t;
    std::optional<double> speed;
    std::optional<double> brake;
  };
  // Speed at 12.5 is a quarter of the way from 100 to 200, hence 125. The brake keeps 1 up to
  // 19.99 and takes 0 exactly at 20, so a keyframe's own time already has its new value.
  const Case cases[] = {
      {0, std::nullopt, std::nullopt},  // before the first keyframe: left alone
      {9.99, std::nullopt, std::nullopt},
      {10, 100, 1},
      {12.5, 125, 1},
      {19.99, 199.9, 1},
      {20, 200, 0},
      {500, 200, 0},  // held after the last
  };
  for (const Case& c : cases) {
    const auto s = speed->value_at(c.t);
    const auto b = brake->value_at(c.t);
    // Once both sides agree on having a value, testing s or b alone is enough to dereference the
    // expected one as well.
    ASSERT_EQ(s.has_value(), c.speed.has_value()) << c.t;
    ASSERT_EQ(b.has_value(), c.brake.has_value()) << c.t;
    if (s) {
      EXPECT_NEAR(*s, *c.speed, 1e-9) << c.t;
    }
    if (b) {
      // Exact comparison is right for a stepped track, which hands back a keyframe's value without
      // arithmetic; the interpolated speed above needs a tolerance.
      EXPECT_EQ(*b, *c.brake) << c.t;
    }
  }
}

TEST(FlightParse, EmptyCellsKeepTheCourseAndColumnsMayChooseHowTheyMove) {
  const Flight f = parse_flight(
      "# two tables; gear stepped although the dictionary calls it continuous\n"
      "time,indicated_airspeed,gear_position:step\n"
      "0,0,16383\n"
      "10,,8000   # an empty cell: the speed keeps its course\n"
      "20,200,\n"
      "time,parking_brake:linear\n"
      "0,0\n"
      "4,1\n",
      "f.csv");
  EXPECT_DOUBLE_EQ(*f.track(kAirspeed)->value_at(10), 100);  // 0 at 0 to 200 at 20
  // Interpolation would give about 8084 here, so 16383 shows that the ":step" suffix overrides the
  // dictionary.
  EXPECT_EQ(*f.track(kGear)->value_at(9.9), 16383);
  // The gear cell at 20 is empty, so 8000 from the keyframe at 10 still holds.
  EXPECT_EQ(*f.track(kGear)->value_at(15), 8000);
  // The opposite override: a discrete variable marked ":linear" is a quarter of the way from 0 to
  // 1 after one of four seconds.
  EXPECT_DOUBLE_EQ(*f.track(kBrake)->value_at(1), 0.25);
  // The later end of the two tables counts, 20 and not 4.
  EXPECT_DOUBLE_EQ(f.duration(), 20);
  // A spreadsheet's byte-order mark and CRLF line ends are taken in stride.
  const Flight g =
      parse_flight("\xEF\xBB\xBFtime,altitude\r\n0,5\r\n@1 named:display=1\r\n", "g.csv");
  // Token 74 is altitude. A byte-order mark left in place would spoil the "time" header, and a
  // carriage return left in place would spoil the name and the value.
  EXPECT_EQ(*g.track(74)->value_at(0), 5);
  EXPECT_EQ(g.events.at(0).named_value, 1);
}

TEST(FlightParse, EventsKeepTheirTimesAndOrderAndAreFoundBetweenTwoTimes) {
  const Flight f = parse_flight(
      "@0 named:display=1\n"
      "@1.5 click:radio_1:155,5 click:100,200:right key:com1_swap=3\n"
      "@1.5 click:radio_1:140,115:held\n"
      "@4 set:altitude=0x10 set:0x4A=2500\n",
      "f.csv");
  // Fatal, since the indexing below relies on all seven events: one, three, one and two from the
  // four lines.
  ASSERT_EQ(f.events.size(), 7u);
  const FlightEvent& tune = f.events[1];
  EXPECT_EQ(tune.kind, FlightEvent::Kind::Click);
  EXPECT_EQ(tune.gauge, "radio_1");
  EXPECT_EQ(tune.x, 155);
  EXPECT_EQ(tune.y, 5);
  EXPECT_EQ(tune.click, Click::Left);
  EXPECT_EQ(tune.line, 2);
  // The event keeps its own word from the file, not the whole line it shared with two others.
  EXPECT_EQ(tune.text, "click:radio_1:155,5");
  EXPECT_EQ(f.events[2].gauge, "");  // a panel point
  EXPECT_EQ(f.events[2].click, Click::Right);
  EXPECT_EQ(f.events[3].kind, FlightEvent::Kind::Key);
  EXPECT_EQ(f.events[3].key, 0x10344u);
  EXPECT_EQ(f.events[3].key_arg, 3u);
  EXPECT_EQ(f.events[4].click, Click::LeftHeld);
  EXPECT_EQ(f.events[5].token, 74u);
  // Values may be hexadecimal, so 0x10 is 16. The next setting gives the variable itself as a
  // number, 0x4A, which is the same token 74.
  EXPECT_EQ(f.events[5].value, 16);
  EXPECT_EQ(f.events[6].token, 74u);
  // With no tables, the last event sets the duration.
  EXPECT_DOUBLE_EQ(f.duration(), 4);

  // (from, to]: an event belongs to the first cycle at or after its time.
  EXPECT_EQ(f.events_between(-1, 0).size(), 1u);
  EXPECT_EQ(f.events_between(0, 1.4).size(), 0u);
  // All four events at 1.5 come together although they stand on two lines; the next range starts
  // at 1.5 and does not return them again.
  EXPECT_EQ(f.events_between(1.4, 1.5).size(), 4u);
  EXPECT_EQ(f.events_between(1.5, 3.9).size(), 0u);
  EXPECT_EQ(f.events_between(-1, 100).size(), 7u);
}

TEST(FlightParse, BuiltInFlightsParseAndUnknownNamesAreRefused) {
  for (std::string_view name : builtin_flight_names()) {
    const Flight f = builtin_flight(name);
    EXPECT_GT(f.duration(), 120) << name;
    EXPECT_GT(f.tracks.size(), 60u) << name;
    // load_flight takes a built-in name as well as a path, and both routes must give the same
    // number of tracks.
    EXPECT_EQ(load_flight(std::string(name)).tracks.size(), f.tracks.size());
  }
  EXPECT_THROW(builtin_flight("cruise"), HostError);
  try {
    load_flight("/no/such/flight.csv");
    // Reached if nothing was thrown; without it a missing file that loaded quietly would pass.
    FAIL();
  } catch (const HostError& e) {
    // The error for an unknown path has to list the built-in names, in this order.
    EXPECT_NE(std::string(e.what()).find("flight, abnormal"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace panelhost
