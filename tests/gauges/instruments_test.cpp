// Compass, stall warning and the two standby instruments.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gauge_fixture.h"

namespace {

// The heading goes into the third value untouched: 370 is not wrapped to 10, nor -10 to 350. The
// first two values stay 0.
TEST(Compass, CardTurnsByExactlyTheHeading) {
  paneltest::LoadedGauge g("compass");
  for (double heading : {0.0, 90.0, 359.9, 370.0, -10.0}) {
    g.host.set_var(83, heading);
    g.gauge->cycle();
    EXPECT_EQ(g.value("compass_card", 0), 0.0);
    EXPECT_EQ(g.value("compass_card", 1), 0.0);
    EXPECT_EQ(g.value("compass_card", 2), heading);
    EXPECT_TRUE(g.bright("compass_card"));
  }
}

// The token's value is passed on as it is, so 2 stays 2 and is not reduced to on or off. The
// element is not hidden at 0 either.
TEST(StallWarning, LitLensIsAnUnbrightIconDrivenByTheToken) {
  paneltest::LoadedGauge g("stall_warning");
  for (double v : {0.0, 1.0, 2.0}) {
    g.host.set_var(67, v);
    g.gauge->cycle();
    EXPECT_EQ(g.value("stall_lamp_lit"), v);
    EXPECT_FALSE(g.bright("stall_lamp_lit"));
    EXPECT_FALSE(g.hidden("stall_lamp_lit"));
  }
}

TEST(StandbyCombi, AltitudeAndBaroReadouts) {
  struct Case {
    double altitude;
    double pointer;
    const char* readout;
  };
  const Case cases[] = {
      {12345, 345, "12345"}, {950, 950, "00950"},    {999.6, std::fmod(999.6, 1000.0), "01000"},
      {-50, -50, "-0050"},   {-1250, -250, "-1250"},
  };
  paneltest::LoadedGauge g("standby_combi");
  g.host.set_var(75, 1013.2);
  g.host.set_var(76, 29.92);
  for (const Case& c : cases) {
    g.host.set_var(74, c.altitude);
    g.gauge->cycle();
    EXPECT_DOUBLE_EQ(g.value("altitude_pointer"), c.pointer) << c.altitude;
    EXPECT_EQ(g.text("altitude_readout"), c.readout);
    // The readout's value passes through single precision, unlike the pointer above, which is
    // compared with the double result.
    EXPECT_EQ(g.value("altitude_readout"), static_cast<double>(static_cast<float>(c.altitude)));
  }
  EXPECT_EQ(g.text("baro_mb_readout"), "1013");
  EXPECT_EQ(g.text("baro_inhg_readout"), "29.92");
  EXPECT_EQ(g.value("baro_inhg_readout"), static_cast<double>(29.92f));
}

TEST(StandbyCombi, HugeValuesStayBounded) {
  paneltest::LoadedGauge g("standby_combi");
  // Beyond the float range the readout shows infinity, padded like any number.
  g.host.set_var(74, 1e300);
  g.host.set_var(75, std::numeric_limits<double>::quiet_NaN());
  // Finite as a double but beyond the float range, so it reaches the text as minus infinity.
  g.host.set_var(76, -1e39);
  g.gauge->cycle();
  EXPECT_EQ(g.text("altitude_readout"), "  inf");
  EXPECT_EQ(g.text("baro_mb_readout"), " nan");
  EXPECT_EQ(g.text("baro_inhg_readout"), "-inf");
  g.host.set_var(74, std::numeric_limits<double>::infinity());
  // With a true infinity the remainder by 1000 does not exist, so the pointer becomes NaN; 1e300
  // above was still finite for that step.
  g.gauge->cycle();
  EXPECT_TRUE(std::isnan(g.value("altitude_pointer")));
}

TEST(StandbyCombi, TapeAndBaroKeys) {
  paneltest::LoadedGauge g("standby_combi");
  g.host.set_var(61, 250);
  g.gauge->cycle();
  EXPECT_EQ(g.value("airspeed_tape", 0), 250);
  EXPECT_EQ(g.value("airspeed_tape", 1), 0);
  g.gauge->click(0, 165, panelhost::Click::Left);
  g.gauge->click(16, 164, panelhost::Click::Left);
  g.gauge->click(14, 170, panelhost::Click::Left);  // the gap between the areas
  // Three clicks but two events: the one at x 14 hits neither area. The events are kept in click
  // order, so the left area's comes first.
  ASSERT_EQ(g.host.key_events().size(), 2u);
  EXPECT_EQ(g.host.key_events()[0].id, 0x1015Cu);
  EXPECT_EQ(g.host.key_events()[1].id, 0x1015Bu);
}

// The pointer is bank plus 60, held between 0 and 120: 12.5 gives 72.5, 75 would give 135 and
// stops at 120, and -75 stops at 0. A bank of 60 either way lands exactly on an end.
TEST(StandbyAttitude, BankPointerIsClampedToItsScale) {
  struct Case {
    double bank;
    double pointer;
  };
  paneltest::LoadedGauge g("standby_attitude");
  for (Case c :
       {Case{0, 60}, Case{75, 120}, Case{-75, 0}, Case{60, 120}, Case{-60, 0}, Case{12.5, 72.5}}) {
    g.host.set_var(80, c.bank);
    g.gauge->cycle();
    EXPECT_EQ(g.value("bank_pointer"), c.pointer) << c.bank;
    // The ball takes the same bank without the clamp, so 75 stays 75 here.
    EXPECT_EQ(g.value("attitude_ball", 2), c.bank);
  }
}

TEST(StandbyAttitude, BallAndInclinometerPassTheirTokens) {
  paneltest::LoadedGauge g("standby_attitude");
  g.host.set_var(78, 10);
  g.host.set_var(69, 127);
  g.gauge->cycle();
  EXPECT_EQ(g.value("attitude_ball", 0), 0);
  EXPECT_EQ(g.value("attitude_ball", 1), 10);
  EXPECT_EQ(g.value("inclinometer_ball", 0), 127);
  EXPECT_EQ(g.value("inclinometer_tube"), 0);
  for (const auto& e : g.gauge->elements()) {
    // The element with index 0 is left out of the brightness check.
    if (e.index > 0) {
      EXPECT_TRUE(e.header->image_flags & IMAGE_BRIGHT) << e.header->name;
    }
  }
}

}  // namespace
