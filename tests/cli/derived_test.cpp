// Derived names: a feed author's units converted into the platform's
// encodings, exactly where the encoding allows, and refused with a clear
// error where it cannot hold the value. The same conversion runs for --var,
// set: steps, flight files and datagrams.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "panelhost/datagram.h"
#include "panelhost/dictionary.h"
#include "panelhost/error.h"
#include "panelhost/flight.h"
#include "panelhost/scenario.h"

namespace {

namespace dict = panelhost::dictionary;

// Checks the conversion between the units people write and the raw numbers the gauges read, in
// both directions. to_raw fills a list of token and value pairs or an error text, and from_raw
// goes back, giving no value when the raw number is not a valid encoding. The first tests are
// tables of cases looked up by name; a missing name throws, so the test fails with that name
// instead of using a null record. The last test sends derived names through variable assignments,
// steps, datagrams and flight files and expects the same raw numbers from each.
const dict::Derived& derived(std::string_view name) {
  const dict::Derived* d = dict::find_derived(name);
  if (d == nullptr) throw std::runtime_error("no derived name " + std::string(name));
  return *d;
}

// Each derived name must rest on a token the dictionary knows and must not itself be a variable's
// name, because both kinds are written in the same places and one would hide the other.
TEST(Derived, EveryRecordNamesARealBaseAndARange) {
  // A lower bound on the count keeps the loop from passing over an empty table.
  EXPECT_GE(dict::derived().size(), 20u);
  for (const auto& d : dict::derived()) {
    EXPECT_NE(dict::find_variable(d.token), nullptr) << d.name;
    EXPECT_EQ(dict::find_variable(d.name), nullptr) << d.name << " shadows a variable";
    EXPECT_LT(d.min, d.max) << d.name;
    EXPECT_FALSE(d.unit.empty()) << d.name;
  }
}

// One row serves both directions: human must convert to raw, and raw must convert back to human.
// The raw values are written in hex because each hex digit stands for one decimal digit.
struct Exact {
  const char* name;
  double human;
  double raw;
  double extra;  // the ADF frequency's second word
};

// The digit encodings: both ways exact, at the edges of each range.
TEST(Derived, DigitEncodingsRoundTripExactly) {
  // The radio words drop the leading 1 of the frequency: 121.5 becomes 21.50 and so 0x2150, and
  // 108.0 becomes 0x0800. The ADF splits in two: for 1999.9 the first word holds 999 as 0x999, and
  // the second holds the thousands digit at 0x100 and the tenths in the lowest digit, 0x109.
  const Exact cases[] = {
      {"com1_active_mhz", 118.0, 0x1800, 0},
      {"com1_active_mhz", 121.5, 0x2150, 0},
      {"com2_preset_mhz", 120.95, 0x2095, 0},
      {"com1_preset_mhz", 136.99, 0x3699, 0},
      {"nav1_active_mhz", 108.0, 0x0800, 0},
      {"nav2_preset_mhz", 117.95, 0x1795, 0},
      {"nav1_preset_mhz", 109.55, 0x0955, 0},
      {"adf_frequency_khz", 352.0, 0x352, 0},
      {"adf_frequency_khz", 0, 0, 0},
      {"adf_frequency_khz", 1999.9, 0x999, 0x109},
      {"adf_frequency_khz", 1750.5, 0x750, 0x105},
      {"adf_frequency_khz", 190.7, 0x190, 0x7},
      {"transponder_code", 7700, 0x7700, 0},
      {"transponder_code", 0, 0, 0},
      {"transponder_code", 7777, 0x7777, 0},
      {"transponder_code", 1200, 0x1200, 0},
  };
  for (const auto& c : cases) {
    const auto& d = derived(c.name);
    dict::Converted out;
    std::string error;
    ASSERT_TRUE(dict::to_raw(d, c.human, out, error)) << c.name << " " << c.human << ": " << error;
    EXPECT_EQ(out.raw[0].value, c.raw) << c.name << " " << c.human;
    EXPECT_EQ(out.raw[0].token, d.token);
    // Only the ADF conversion yields two words. The count is asserted first because the lines
    // after it read the second entry.
    if (d.conversion == dict::Conversion::AdfKhz) {
      ASSERT_EQ(out.count, 2u);
      EXPECT_EQ(out.raw[1].token, 18u);
      EXPECT_EQ(out.raw[1].value, c.extra) << c.name << " " << c.human;
    } else {
      EXPECT_EQ(out.count, 1u);
    }
    const auto back = dict::from_raw(d, c.raw, c.extra);
    ASSERT_TRUE(back) << c.name;
    // Exact equality on doubles is intended: 0x3699 has to give the very number written as 136.99,
    // not a neighbour one bit away.
    EXPECT_EQ(*back, c.human) << c.name;
  }
}

// The scaled ones: back to within the last bits of a double, and onto the
// gauges' own factors (the position display's 40007000 m and 2^48 to the
// turn, 3.28 feet to the metre, Rankine = C x 9/5 + 492).
TEST(Derived, ScaledUnitsRoundTripAndUseTheGaugesFactors) {
  struct Case {
    const char* name;
    double human;
    double raw;
  };
  // More factors the rows imply: 328 ft is 100 m, held in 256ths as 25600; 50 psi times 144 is
  // 7200; -25.6 degrees over 256 is -0.1. Half a turn is 2^47 for the position's longitude but
  // 2147483520 for a waypoint's, which is 128 short of 2^31.
  const Case cases[] = {
      {"latitude_deg", 90, 10001750},
      {"latitude_deg", -90, -10001750},
      {"latitude_deg", 37.6188, 37.6188 * 40007000.0 / 360},
      {"longitude_deg", 180, 140737488355328.0},
      {"longitude_deg", -122.375, -122.375 / 360 * 281474976710656.0},
      {"waypoint_latitude_deg", 45, 5000875},
      {"waypoint_longitude_deg", -180, -2147483520.0},
      {"ground_elevation_ft", 328, 25600},
      {"altitude_ft_msl", 32.8, 10},
      {"left_oil_temperature_c", 100, 672},
      {"right_itt_c", -20, 456},
      {"left_oil_pressure_psi", 50, 7200},
      {"total_air_temperature_c", -25.6, -0.1},
      {"flaps_fraction", 1, 16383},
      {"gear_fraction", 0, 0},
  };
  for (const auto& c : cases) {
    const auto& d = derived(c.name);
    dict::Converted out;
    std::string error;
    ASSERT_TRUE(dict::to_raw(d, c.human, out, error)) << c.name << ": " << error;
    // The allowance grows with the value, and the fixed 1e-12 keeps it above zero for the row
    // whose raw value is 0.
    EXPECT_NEAR(out.raw[0].value, c.raw, std::abs(c.raw) * 1e-12 + 1e-12) << c.name;
    // Goes back from the value just computed, not from the table, so this measures the error of
    // the whole round trip.
    const auto back = dict::from_raw(d, out.raw[0].value);
    ASSERT_TRUE(back);
    EXPECT_NEAR(*back, c.human, std::abs(c.human) * 1e-14 + 1e-12) << c.name;
  }
}

TEST(Derived, ValuesTheEncodingCannotHoldAreRefusedByName) {
  struct Case {
    const char* name;
    double value;
    const char* expected;
  };
  const double nan = std::nan("");
  // The cases also fix which complaint wins: 7800 is above 7777 and gets the range message, while
  // 1280 is in range and gets the one about digits. NaN needs a check of its own, since comparing
  // it with either limit is false.
  const Case cases[] = {
      {"com1_active_mhz", 117.99, "outside 118 to 136.99 MHz"},
      {"com1_active_mhz", 137.0, "outside"},
      {"nav1_active_mhz", 118.0, "outside 108 to 117.99"},
      {"adf_frequency_khz", -0.1, "outside"},
      {"adf_frequency_khz", 2000, "outside"},
      {"transponder_code", 7800, "outside 0 to 7777"},
      {"transponder_code", 1280, "digits run 0 to 7"},
      {"transponder_code", 1200.5, "four whole digits"},
      {"transponder_code", -1, "outside"},
      {"latitude_deg", 90.5, "outside -90 to 90 degrees"},
      {"longitude_deg", nan, "not a finite number"},
      {"flaps_fraction", 1.5, "outside 0 to 1"},
  };
  for (const auto& c : cases) {
    dict::Converted out;
    std::string error;
    EXPECT_FALSE(dict::to_raw(derived(c.name), c.value, out, error)) << c.name << " " << c.value;
    EXPECT_NE(error.find(c.name), std::string::npos) << error;
    EXPECT_NE(error.find(c.expected), std::string::npos) << error;
  }
  // Not an encoding: BCD with a digit above 9, a squawk digit above 7, an ADF
  // second word with bits the encoding does not use.
  EXPECT_FALSE(dict::from_raw(derived("com1_active_mhz"), 0x18A5));
  EXPECT_FALSE(dict::from_raw(derived("transponder_code"), 0x1280));
  EXPECT_FALSE(dict::from_raw(derived("adf_frequency_khz"), 0x352, 0x10));
  // 6144 is 0x1800, a valid 118.00, so it is the half alone that makes this no encoding.
  EXPECT_FALSE(dict::from_raw(derived("com1_active_mhz"), 6144.5));
}

TEST(Derived, AChannelBetweenHundredthsShowsAsATwoDecimalRadioShowsIt) {
  dict::Converted out;
  std::string error;
  ASSERT_TRUE(dict::to_raw(derived("com1_active_mhz"), 118.025, out, error));
  EXPECT_EQ(out.raw[0].value, 0x1802);
  ASSERT_TRUE(dict::to_raw(derived("adf_frequency_khz"), 352.58, out, error));
  EXPECT_EQ(out.raw[0].value, 0x352);
  EXPECT_EQ(out.raw[1].value, 0x5);
}

TEST(Derived, EveryEdgeConvertsTheSame) {
  // --var and set:
  const auto adf = panelhost::parse_var_assignments("adf_frequency_khz=1750.5");
  // One assignment yields two pairs, so callers cannot count on one result per name.
  ASSERT_EQ(adf.size(), 2u);
  EXPECT_EQ(adf[0], (std::pair<std::uint32_t, FLOAT64>{16, 0x750}));
  EXPECT_EQ(adf[1], (std::pair<std::uint32_t, FLOAT64>{18, 0x105}));
  const auto step = panelhost::parse_step("set:com1_active_mhz=121.5");
  EXPECT_EQ(step.token, 23u);
  EXPECT_EQ(step.value, 0x2150);
  EXPECT_THROW(panelhost::parse_step("set:transponder_code=7800"), panelhost::HostError);
  // Raw names and tokens are still taken as they were.
  EXPECT_EQ(panelhost::parse_var_assignments("com1_active_bcd=0x2150").front().second, 0x2150);

  // Datagrams: a bad derived value refuses the whole datagram.
  const auto good = panelhost::datagram::parse("latitude_deg=45,adf_frequency_khz=352,61=250");
  ASSERT_TRUE(good.ok()) << good.error;
  // Three assignments give four entries, because the ADF frequency takes two. They keep the order
  // written: latitude, both ADF words, then token 61.
  ASSERT_EQ(good.batch.size(), 4u);
  EXPECT_EQ(good.batch[0].token, 71u);
  EXPECT_DOUBLE_EQ(good.batch[0].value, 5000875);
  EXPECT_EQ(good.batch[2].token, 18u);
  const auto bad = panelhost::datagram::parse("61=250,com1_active_mhz=140");
  // A derived value outside its range is reported under the same fault as text that is no number;
  // the error text carries the difference.
  EXPECT_EQ(bad.fault, panelhost::datagram::Fault::NotANumber);
  EXPECT_TRUE(bad.batch.empty());
  EXPECT_NE(bad.error.find("com1_active_mhz=140: outside"), std::string::npos) << bad.error;
  // The frequency already sets both ADF words, so naming the second word as well would set it
  // twice.
  EXPECT_EQ(panelhost::datagram::parse("adf_frequency_khz=352,adf_frequency_extra_bcd=0").fault,
            panelhost::datagram::Fault::Malformed);

  // Flight files: columns (both words of the ADF) and set: events.
  const auto flight = panelhost::parse_flight(
      "time,latitude_deg,adf_frequency_khz,transponder_code\n"
      "0,10,352,1200\n"
      "10,20,1750.5,7700\n"
      "@5 set:nav1_active_mhz=110.3\n",
      "test.csv");
  const auto* lat = flight.track(71);
  ASSERT_NE(lat, nullptr);
  // Halfway between 10 degrees at 0 s and 20 degrees at 10 s is 15 degrees, so the converted
  // values are interpolated.
  EXPECT_NEAR(*lat->value_at(5), 15 * 40007000.0 / 360, 1e-6);
  ASSERT_NE(flight.track(18), nullptr);
  EXPECT_EQ(*flight.track(18)->value_at(10), 0x105);
  EXPECT_EQ(*flight.track(38)->value_at(10), 0x7700);
  ASSERT_EQ(flight.events.size(), 1u);
  EXPECT_EQ(flight.events[0].token, 24u);
  EXPECT_EQ(flight.events[0].value, 0x1030);
  EXPECT_THROW(panelhost::parse_flight("time,transponder_code\n0,8000\n", "bad.csv"),
               panelhost::HostError);
}

}  // namespace
