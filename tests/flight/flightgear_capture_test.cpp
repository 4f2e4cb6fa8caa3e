// A real FlightGear's output through contrib/flightgear/panelhost.xml
// (tests/fixtures/flightgear/capture.txt, made by
// contrib/flightgear/capture.sh): each line is the datagram FlightGear sent,
// then ",#," and FlightGear's own values at that frame. Played through the
// datagram parser onto the default panel, the instruments agree with
// FlightGear: the bank drawn the way FlightGear rolled, heading, altitude,
// speed, vertical speed, the radio frequencies and the squawk through a
// retune clicked on the panel, and the local time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "horizon.h"
#include "panelhost/datagram.h"
#include "panelhost/dictionary.h"
#include "panelhost/flight.h"
#include "panelhost/flight_player.h"
#include "panelhost/panel.h"
#include "panelhost/render.h"

namespace panelhost {
namespace {

struct Frame {
  std::string datagram;
  std::map<std::string, double> fg;
};

std::vector<Frame> capture() {
  std::ifstream in(PANEL_SOURCE_DIR "/tests/fixtures/flightgear/capture.txt");
  std::vector<Frame> frames;
  std::string line;
  while (std::getline(in, line)) {
    const auto mark = line.find(",#,");
    if (mark == std::string::npos) continue;
    Frame f;
    f.datagram = line.substr(0, mark);
    std::string rest = line.substr(mark + 3);
    std::size_t from = 0;
    while (from < rest.size()) {
      const auto comma = rest.find(',', from);
      const std::string pair = rest.substr(from, comma - from);
      const auto eq = pair.find('=');
      if (eq != std::string::npos) f.fg[pair.substr(0, eq)] = std::stod(pair.substr(eq + 1));
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    frames.push_back(std::move(f));
  }
  return frames;
}

double frequency(double bcd) {
  const auto* d = dictionary::find_derived("com1_active_mhz");
  const auto mhz = dictionary::from_raw(*d, bcd);
  return mhz ? *mhz : -1;
}

double squawk(double bcd) {
  const auto code = dictionary::from_raw(*dictionary::find_derived("transponder_code"), bcd);
  return code ? *code : -1;
}

std::uint32_t token(std::string_view name) { return dictionary::find_variable(name)->token; }

using panelhost::testing::horizon_row;

TEST(FlightGearCapture, ThePanelAgreesWithFlightGear) {
  const auto frames = capture();
  ASSERT_GE(frames.size(), 200u) << "the fixture is missing or short";
  // The default panel, started as serve starts it, with nothing but the
  // capture playing into it (the flight is never stepped).
  render::FlightPlayer::Options options;
  options.start = StartState::Quiet;
  render::FlightPlayer player(parse_flight("time,altitude\n0,0\n", "still.csv"),
                              render::default_panel(), options);
  Host& host = player.host();
  std::size_t pfd = 0;
  for (std::size_t i = 0; i < player.panel().size(); ++i) {
    if (player.panel().entry(i).module == "pfd") pfd = i;
  }
  int right_banks = 0, left_banks = 0;
  int com_changes = 0, squawk_changes = 0;
  const std::uint32_t hours = token("local_time_hours"), minutes = token("local_time_minutes"),
                      seconds = token("local_time_seconds"),
                      transponder = token("transponder_code_bcd");
  for (std::size_t n = 0; n < frames.size(); ++n) {
    const Frame& f = frames[n];
    const auto parsed = datagram::parse(f.datagram);
    ASSERT_TRUE(parsed.ok()) << "line " << n + 1 << ": " << parsed.error;
    for (const auto& a : parsed.batch) {
      if (a.named.empty()) {
        host.set_var(a.token, a.value);
      } else {
        host.set_named(a.named, static_cast<std::int32_t>(a.value));
      }
    }
    player.panel().cycle();
    const std::string at = "line " + std::to_string(n + 1);
    // The values, in the panel's units and signs.
    EXPECT_NEAR(host.var(80), -f.fg.at("fg_roll_deg"), 0.01) << at;
    EXPECT_NEAR(host.var(81), f.fg.at("fg_heading_deg"), 0.01) << at;
    EXPECT_NEAR(host.var(74), f.fg.at("fg_altitude_ft"), 0.1) << at;
    EXPECT_NEAR(host.var(61), f.fg.at("fg_airspeed_kt"), 0.1) << at;
    EXPECT_NEAR(host.var(65), f.fg.at("fg_vertical_speed_fps") * 60, 1) << at;
    EXPECT_NEAR(frequency(host.var(23)), f.fg.at("fg_com1_selected_mhz"), 0.0051) << at;
    EXPECT_NEAR(frequency(host.var(617)), f.fg.at("fg_com1_standby_mhz"), 0.0051) << at;
    EXPECT_EQ(squawk(host.var(transponder)), f.fg.at("fg_squawk")) << at;
    if (n > 0) {
      const Frame& before = frames[n - 1];
      com_changes += before.fg.at("fg_com1_standby_mhz") != f.fg.at("fg_com1_standby_mhz") ||
                     before.fg.at("fg_com1_selected_mhz") != f.fg.at("fg_com1_selected_mhz");
      squawk_changes += before.fg.at("fg_squawk") != f.fg.at("fg_squawk");
    }
    // The local time of day, as the clock on the navigation display shows
    // it: FlightGear's seconds since local midnight, split. The add-on splits
    // it once a frame, so the time sent may be this frame's or the one
    // before's (a long first frame moves the clock many seconds).
    EXPECT_GE(host.var(hours), 0) << at;
    EXPECT_LE(host.var(hours), 23) << at;
    EXPECT_LE(host.var(minutes), 59) << at;
    EXPECT_LE(host.var(seconds), 59) << at;
    const double shown = host.var(hours) * 3600 + host.var(minutes) * 60 + host.var(seconds);
    const auto off = [&](const Frame& g) {
      const double d = std::fmod(g.fg.at("fg_local_day_seconds") - shown + 2 * 86400, 86400);
      return std::min(d, 86400 - d);
    };
    // Until FlightGear's own rules first set its local time (0 before), the
    // add-on works it out from UTC and the zone, a long frame earlier.
    const bool first = n > 0 && frames[n - 1].fg.at("fg_local_day_seconds") == 0;
    if (!first) {
      EXPECT_TRUE(off(f) <= 1 || (n > 0 && off(frames[n - 1]) <= 1)) << at << ": shown " << shown;
    }

    // Every frame in a bank, the PFD's horizon from the picture:
    // FlightGear's positive roll is the right wing down, so the horizon
    // stands higher on the right.
    const double roll = f.fg.at("fg_roll_deg");
    // Banks the two columns both see the horizon in.
    if (std::abs(roll) < 10 || std::abs(roll) > 60) continue;
    const auto picture = render::render_gauge(player.panel().gauge(pfd));
    const auto left = horizon_row(picture, 153 - 12, 102, 172);
    const auto right = horizon_row(picture, 153 + 12, 102, 172);
    // A steep climb or dive can put the horizon out of the columns' reach.
    if (!left || !right) continue;
    if (roll > 0) {
      ++right_banks;
      EXPECT_GT(*left - *right, 3) << at << ": FlightGear rolled right " << roll;
    } else {
      ++left_banks;
      EXPECT_LT(*left - *right, -3) << at << ": FlightGear rolled left " << roll;
    }
  }
  EXPECT_GE(left_banks, 3);
  EXPECT_GE(right_banks, 3);
  // The capture holds the retune clicked on the panel and carried out by
  // FlightGear (two megahertz, 0.05, the swap; two squawk digits: six key
  // events), and the panel followed every step above.
  EXPECT_GE(frames.back().fg.at("fg_events"), 6);
  EXPECT_GE(com_changes, 3);
  EXPECT_GE(squawk_changes, 2);
}

}  // namespace
}  // namespace panelhost
