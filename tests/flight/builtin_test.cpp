// The built-in flights make sense to a pilot: the relations between the
// instruments hold cycle by cycle, the story of each flight happens, and every
// gauge of the panel moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "panelhost/dictionary.h"
#include "panelhost/flight.h"
#include "panelhost/flight_player.h"
#include "panelhost/panel.h"

namespace panelhost {
namespace {

constexpr double kRate = 18.0;

// The flight's variables cycle by cycle, by dictionary name.
struct Walk {
  std::vector<double> t;
  std::map<std::string, std::vector<double>> v;

  explicit Walk(const Flight& f) {
    for (double time = 0; time <= f.duration(); time += 1.0 / kRate) {
      t.push_back(time);
      for (const auto& track : f.tracks) {
        const auto value = track.value_at(time);
        std::string name(dictionary::variable_name(track.token));
        v[name].push_back(value.value_or(NAN));
      }
    }
  }
  const std::vector<double>& operator[](const std::string& name) const {
    auto it = v.find(name);
    if (it == v.end()) throw std::runtime_error("no column " + name);
    return it->second;
  }
  double height(std::size_t i) const {  // above the ground, feet
    return (*this)["altitude"][i] - (*this)["ground_elevation"][i] / 256.0 * 3.28;
  }
};

class BuiltinFlight : public ::testing::TestWithParam<const char*> {
 protected:
  Flight flight = builtin_flight(GetParam());
  Walk w{flight};
};

TEST_P(BuiltinFlight, HeadingChangesOnlyWhileBankedInTheAir) {
  const auto& heading = w["heading_indicated"];
  const auto& bank = w["bank"];
  for (std::size_t i = 1; i < w.t.size(); ++i) {
    if (w.height(i) < 50) continue;  // on the ground the wheels turn the aircraft
    const double rate = (heading[i] - heading[i - 1]) * kRate;  // degrees a second
    // The bank of the last half second (the keyframes lag a little behind a
    // quick roll).
    double banked = 0;
    for (std::size_t k = i >= 9 ? i - 9 : 0; k <= i; ++k)
      banked = std::max(banked, std::abs(bank[k]));
    // At 114 knots a degree of bank turns the aircraft by 0.17 degrees a
    // second, less at higher speeds.
    EXPECT_LE(std::abs(rate), 0.4 + banked * 0.25) << "t=" << w.t[i];
    // Positive bank is the left wing down: the heading falls.
    if (std::abs(bank[i]) > 10) {
      EXPECT_LT(rate * bank[i], 0) << "turning against the bank at t=" << w.t[i];
    }
  }
}

TEST_P(BuiltinFlight, AltitudeFollowsTheVerticalSpeed) {
  const auto& alt = w["altitude"];
  const auto& vs = w["vertical_speed"];
  const auto& metres = w["altitude_metres"];
  // Over every 5-second window the climb equals the integrated vertical speed.
  const std::size_t window = static_cast<std::size_t>(5 * kRate);
  for (std::size_t i = 0; i + window < w.t.size(); i += window / 2) {
    double integral = 0;
    for (std::size_t k = i; k < i + window; ++k) integral += (vs[k] + vs[k + 1]) / 2 / 60 / kRate;
    EXPECT_NEAR(alt[i + window] - alt[i], integral, 6 + std::abs(integral) * 0.03)
        << "from t=" << w.t[i];
  }
  for (std::size_t i = 0; i < w.t.size(); ++i) {
    ASSERT_NEAR(metres[i] * 3.28, alt[i], 1.5) << "t=" << w.t[i];
    ASSERT_GE(w.height(i), -0.5) << "below the ground at t=" << w.t[i];
  }
}

TEST_P(BuiltinFlight, GearIsDownBeforeTouchdownAndFlapsMoveInSteps) {
  const auto& gear = w["gear_position"];
  const auto& flaps = w["flaps_position"];
  bool airborne = false;
  int landings = 0;
  for (std::size_t i = 0; i < w.t.size(); ++i) {
    const double h = w.height(i);
    if (h > 50) airborne = true;
    // Down on the ground, and down for the last 1000 ft of every descent.
    if (h < 1 || (w["vertical_speed"][i] < -100 && h < 1000)) {
      EXPECT_EQ(gear[i], 16383) << "gear not down at " << h << " ft, t=" << w.t[i];
    }
    if (airborne && h < 0.5) {
      ++landings;
      airborne = false;
    }
    const double stepped = std::round(flaps[i] / 4096.0) * 4096.0;
    EXPECT_TRUE(flaps[i] == 16383 || flaps[i] == stepped) << "flaps between steps at t=" << w.t[i];
  }
  EXPECT_EQ(landings, 1);
}

TEST_P(BuiltinFlight, FuelNeverRisesAndFallsWithTheFuelFlow) {
  for (const char* side : {"left", "right"}) {
    const auto& qty = w[std::string(side) + "_fuel_quantity"];
    const auto& flow = w[std::string(side) + "_fuel_flow"];
    double burned = 0;
    for (std::size_t i = 1; i < w.t.size(); ++i) {
      ASSERT_LE(qty[i], qty[i - 1] + 1e-9) << side << " fuel rises at t=" << w.t[i];
      burned += (flow[i] + flow[i - 1]) / 2 / 3600 / kRate;
    }
    EXPECT_NEAR(qty.front() - qty.back(), burned, 2 + burned * 0.02) << side;
    EXPECT_GT(burned, 20) << side;
  }
}

TEST_P(BuiltinFlight, EnginesRunOnlyWithFuelAndOilPressureComesWithTheSpools) {
  for (const char* side : {"left", "right"}) {
    const std::string s(side);
    const auto& n1 = w[s + "_n1"];
    const auto& n2 = w[s + "_n2"];
    const auto& flow = w[s + "_fuel_flow"];
    const auto& oil = w[s + "_oil_pressure"];
    for (std::size_t i = 0; i < w.t.size(); ++i) {
      if (n2[i] < 15) {
        EXPECT_EQ(flow[i], 0) << s << " burns fuel without turning, t=" << w.t[i];
      }
      if (n1[i] > 60) {
        EXPECT_GT(n2[i], n1[i]) << s << " N1 ahead of N2, t=" << w.t[i];
      }
      EXPECT_NEAR(oil[i] / 144, std::min(62.0, n2[i] * 0.82), 1.0) << s << " t=" << w.t[i];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Both, BuiltinFlight, ::testing::Values("flight", "abnormal"));

// The story of each flight.

std::size_t first(const std::vector<double>& v, auto pred) {
  for (std::size_t i = 0; i < v.size(); ++i) {
    if (pred(v[i])) return i;
  }
  return v.size();
}

TEST(NormalFlight, StartsTheEnginesRotatesAndFliesTheIlsToTheRunway) {
  const Walk w(builtin_flight("flight"));
  // Engine start: N2 leads N1, the oil pressure rises through 20 psi.
  for (const char* side : {"left", "right"}) {
    const std::string s(side);
    const std::size_t n2_up = first(w[s + "_n2"], [](double v) { return v > 10; });
    const std::size_t n1_up = first(w[s + "_n1"], [](double v) { return v > 10; });
    const std::size_t oil_ok =
        first(w[s + "_oil_pressure"], [](double v) { return v / 144 >= 20; });
    EXPECT_LT(n2_up, n1_up) << s;
    EXPECT_LT(oil_ok, w.t.size()) << s;
    EXPECT_GT(oil_ok, 0u) << s;
  }
  // Take-off power, rotation at flying speed, gear up after lift-off.
  const std::size_t takeoff = first(w["left_n1"], [](double v) { return v > 90; });
  const std::size_t rotate = first(w["pitch"], [](double v) { return v > 5; });
  const std::size_t gear_up = first(w["gear_position"], [](double v) { return v < 16383; });
  ASSERT_LT(rotate, w.t.size());
  EXPECT_LT(takeoff, rotate);
  EXPECT_GT(w["indicated_airspeed"][rotate], 125);
  EXPECT_GT(w.height(gear_up), 50);
  // On the ILS the localiser and glideslope needles come in and stay near the
  // centre down to the flare.
  const auto& valid = w["vertical_deviation_valid"];
  const std::size_t gs = first(valid, [](double v) { return v == 1; });
  ASSERT_LT(gs, w.t.size());
  EXPECT_GT(std::abs(w["vertical_deviation"][gs]), 60);
  std::size_t centred = 0;
  for (std::size_t i = gs; i < w.t.size() && valid[i] == 1; ++i) {
    if (std::abs(w["vertical_deviation"][i]) < 20 && std::abs(w["lateral_deviation"][i]) < 20) {
      ++centred;
    }
  }
  EXPECT_GT(centred / kRate, 60.0);
  EXPECT_EQ(w["flaps_position"].back(), 0);
  EXPECT_EQ(w["left_n2"].back(), 0);
  EXPECT_EQ(w["parking_brake"].back(), 1);
}

TEST(AbnormalFlight, LosesAnEngineInTheClimbMeetsTheStallAndOpensADoorOnTheGround) {
  const Walk w(builtin_flight("abnormal"));
  const std::size_t failed = first(w["left_n1"], [](double v) { return v < 5; });
  ASSERT_LT(failed, w.t.size());
  EXPECT_GT(w.height(failed), 300);
  EXPECT_GT(w["right_n1"][failed], 60);
  EXPECT_LT(w["left_oil_pressure"][failed] / 144, 20);  // the oil pressure warning
  const std::size_t stall = first(w["stall_warning"], [](double v) { return v == 0; });
  ASSERT_LT(stall, w.t.size());
  EXPECT_GT(w.height(stall), 1000);
  EXPECT_LT(w["indicated_airspeed"][stall], 125);
  EXPECT_GT(w["pitch"][stall], 12);
  const std::size_t door = first(w["passenger_door"], [](double v) { return v == 1; });
  ASSERT_LT(door, w.t.size());
  EXPECT_LT(w.height(door), 1);
  EXPECT_EQ(w["indicated_airspeed"][door], 0);
}

// Played on the default panel: every gauge moves, and the radios are tuned by
// the clicks of the flight.

struct GaugeLog {
  std::set<std::string> states;  // distinct element states seen with the screens on
};

std::string state_of(const Gauge& g) {
  std::string s;
  for (const auto& e : g.elements()) {
    s.append(reinterpret_cast<const char*>(e.values.data()), sizeof(double) * e.value_count);
    if (e.kind == ElementKind::String) s += e.text.data();
    s += (e.header->image_flags & 0x40000000u) ? 'h' : 'v';
  }
  return s;
}

TEST(NormalFlight, EveryGaugeMovesAndTheRadiosAreTunedByClicks) {
  render::FlightPlayer player(builtin_flight("flight"), render::default_panel());
  auto& panel = player.panel();
  std::map<std::string, std::set<std::string>> seen;
  // A sample every half second is enough to see movement.
  for (double t = 0; t <= player.flight().duration(); t += 0.5) {
    player.seek(t);
    for (std::size_t i = 0; i < panel.size(); ++i) {
      seen[panel.entry(i).module].insert(state_of(panel.gauge(i)));
    }
  }
  std::set<ID32> keys;
  for (const auto& k : player.host().key_events()) keys.insert(k.id);
  for (std::size_t i = 0; i < panel.size(); ++i) {
    const std::string& m = panel.entry(i).module;
    if (m.starts_with("push_button") || m == "electrical") continue;  // nothing on them moves
    // A lamp has two states; the rest show more than on and off.
    EXPECT_GE(seen[m].size(), m == "stall_warning" ? 2u : 3u) << m << " never moves";
  }
  // The push buttons are pressed.
  EXPECT_TRUE(keys.contains(0x10173));
  EXPECT_TRUE(keys.contains(0x10175));
  EXPECT_TRUE(keys.contains(0x10176));
  // COM1: tower 118.70 swapped in, then back to ground after landing; NAV1 on
  // the ILS 110.30; ADF 352.5; transponder 4521; destination QNH 1013.
  Host& host = player.host();
  EXPECT_EQ(host.var(23), 0x2185);
  EXPECT_EQ(host.var(617), 0x1870);
  EXPECT_EQ(host.var(24), 0x1030);
  EXPECT_EQ(host.var(16), 0x0352);
  EXPECT_EQ(static_cast<int>(host.var(18)) & 15, 5);
  EXPECT_EQ(host.var(38), 0x4521);
  EXPECT_NEAR(host.var(75), 1013, 0.01);
}

}  // namespace
}  // namespace panelhost
