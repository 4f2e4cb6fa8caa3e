// The built-in flights against the pictures: in every turn both attitude
// instruments bank the way the heading turns, and after the engine failure the
// rudder trim and the ball stand against the yaw. The signs are read from the
// drawn pixels, so a flight written in the wrong convention fails here.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "horizon.h"
#include "panelhost/flight.h"
#include "panelhost/flight_player.h"
#include "panelhost/panel.h"
#include "panelhost/render.h"

namespace panelhost {
namespace {

constexpr std::uint32_t kHeading = 81;
constexpr std::uint32_t kLeftN1 = 624;
constexpr std::uint32_t kRightN1 = 643;

std::size_t gauge_index(const render::Panel& panel, std::string_view module) {
  for (std::size_t i = 0; i < panel.size(); ++i) {
    if (panel.entry(i).module == module) return i;
  }
  ADD_FAILURE() << module << " is not on the default panel";
  return 0;
}

using panelhost::testing::horizon_row;

// Positive when the horizon stands higher on the right than on the left: the
// picture of a right bank (right wing down), seen from the cockpit.
std::optional<int> horizon_rise_to_the_right(const render::Canvas& c, int cx, int cy, int half,
                                             int reach) {
  const auto left = horizon_row(c, cx - half, cy - reach, cy + reach);
  const auto right = horizon_row(c, cx + half, cy - reach, cy + reach);
  if (!left || !right) return std::nullopt;
  return *left - *right;
}

struct Turn {
  double time;
  double rate;  // degrees a second, positive to the right
};

// Moments of a flight where the heading turns steadily, a second apart.
std::vector<Turn> turns(const Flight& flight) {
  std::vector<Turn> out;
  const FlightTrack* heading = flight.track(kHeading);
  if (heading == nullptr) return out;
  for (double t = 2; t + 1 < flight.duration(); t += 1.0) {
    const auto a = heading->value_at(t - 1), b = heading->value_at(t + 1);
    if (!a || !b) continue;
    double d = *b - *a;
    if (d > 180) d -= 360;
    if (d < -180) d += 360;
    if (std::abs(d / 2.0) >= 1.5) out.push_back({t, d / 2.0});
  }
  return out;
}

// Every such moment in the air is checked on the PFD and the standby horizon.
void check_turns(const std::string& name, int& right_turns, int& left_turns) {
  const Flight flight = builtin_flight(name);
  render::FlightPlayer player(flight, render::default_panel());
  const auto pfd = gauge_index(player.panel(), "pfd");
  const auto standby = gauge_index(player.panel(), "standby_attitude");
  for (const Turn& turn : turns(flight)) {
    player.seek(turn.time);
    if (player.host().var(61) < 100) continue;  // taxiing: no bank
    const auto p = render::render_gauge(player.panel().gauge(pfd));
    const auto s = render::render_gauge(player.panel().gauge(standby));
    // The sphere turns about 153,137 on the PFD, the ball about 85,85.
    // Columns close to the centre: the windows are narrow, and the aircraft
    // symbols' wings lie further out.
    const auto pfd_rise = horizon_rise_to_the_right(p, 153, 137, 12, 35);
    const auto standby_rise = horizon_rise_to_the_right(s, 85, 85, 10, 35);
    // A steep climb or descent can put the horizon out of the columns' reach.
    if (!pfd_rise || !standby_rise) continue;
    const std::string where = name + " at " + std::to_string(turn.time) + " s, heading turning " +
                              std::to_string(turn.rate) + " deg/s";
    if (turn.rate > 0) {
      ++right_turns;
      EXPECT_GT(*pfd_rise, 3) << where << ": the PFD should show the right wing down";
      EXPECT_GT(*standby_rise, 0) << where << ": the standby should show the right wing down";
    } else {
      ++left_turns;
      EXPECT_LT(*pfd_rise, -3) << where << ": the PFD should show the left wing down";
      EXPECT_LT(*standby_rise, 0) << where << ": the standby should show the left wing down";
    }
  }
}

TEST(FlightSigns, BothHorizonsBankTheWayTheHeadingTurns) {
  int right = 0, left = 0;
  check_turns("flight", right, left);
  check_turns("abnormal", right, left);
  // Both flights turn, one each way: the check saw both directions.
  EXPECT_GT(right, 5);
  EXPECT_GT(left, 5);
}

// Pixels of the (green) rudder trim needle below its pivot, left and right
// of it, above the scale's arc.
std::pair<int, int> rudder_needle_sides(const render::Canvas& c) {
  // The rudder trim needle pivots at 140,91 of the lower EICAS, pointing
  // down; its front sweeps the rows between the pivot and the arc.
  int left = 0, right = 0;
  for (int y = 92; y < 101; ++y) {
    for (int x = 124; x < 158; ++x) {
      const std::uint32_t p = c.rgb(x, y);
      const int r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF;
      if (g > r + 40 && g > 100) (x < 140 ? left : right) += 1;
    }
  }
  return {left, right};
}

TEST(FlightSigns, EngineOutTrimAndBallStandAgainstTheYaw) {
  const Flight flight = builtin_flight("abnormal");
  render::FlightPlayer player(flight, render::default_panel());
  const auto lower = gauge_index(player.panel(), "eicas_lower");
  // Well after the failure, with the trim set: the left engine is the dead one.
  double t = 0;
  for (; t < flight.duration(); t += 5) {
    player.seek(t);
    if (player.host().var(kLeftN1) < 10 && player.host().var(kRightN1) > 60) break;
  }
  ASSERT_LT(t, flight.duration()) << "no engine failure found";
  player.seek(t + 20);
  ASSERT_LT(player.host().var(kLeftN1), 10);
  // The dead left engine yaws the nose left: the trim holds it right (the
  // needle swings to NR, right of the pivot) and the ball stands out towards
  // the live right engine.
  const auto sides = rudder_needle_sides(render::render_gauge(player.panel().gauge(lower)));
  EXPECT_GT(sides.second, sides.first + 3)
      << "rudder trim needle left " << sides.first << " px, right " << sides.second << " px";
  EXPECT_GT(player.host().var(69), 0) << "the ball should be right of centre";
}

}  // namespace
}  // namespace panelhost
