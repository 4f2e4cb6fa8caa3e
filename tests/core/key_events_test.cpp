// The host carries out the key events the panel sends.
#include "panelhost/key_events.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gauge_fixture.h"
#include "panelhost/host.h"

namespace {

struct Case {
  ID32 event;
  std::uint32_t token;
  double before;
  double after;
};

TEST(KeyEvents, ChangeTheHostVariables) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Case cases[] = {
      {0x10065, 617, 0x1895, 0x1995},  // COM1 preset 118.95 -> 119.95
      {0x10065, 617, 0x3695, 0x1895},  // 136 wraps to 118
      {0x10064, 617, 0x1800, 0x3600},  // 118 wraps down to 136
      {0x10067, 617, 0x1895, 0x1800},  // .95 -> .00, no carry
      {0x10066, 617, 0x1800, 0x1895},  // .00 -> .95
      {0x10067, 617, 0x1892, 0x1895},  // off-step hundredths snap to the step
      {0x10069, 872, 0x1795, 0x0895},  // NAV1 preset 117 wraps to 108
      {0x1006D, 873, 0x1095, 0x1195},  // NAV2 preset up
      {0x10385, 871, 0x2000, 0x2100},  // COM2 preset up
      {0x10388, 871, 0x2000, 0x2005},  // COM2 kilohertz up
      {0x10070, 16, 0x352, 0x452},     // ADF hundreds
      {0x10072, 16, 0x359, 0x350},     // ADF units wrap
      {0x1039E, 18, 0x109, 0x100},     // ADF tenths wrap, thousands kept
      {0x10073, 38, 0x7000, 0x0000},   // transponder digits are octal
      {0x10076, 38, 0x2000, 0x2001},
      {0x1015B, 75, 1013.2, 1014},     // baro up rounds to whole millibars
      {0x1015C, 75, nan, 1012},        // from nothing: standard pressure
      {0x10065, 617, nan, 0x1800},     // NaN reads as 100.00, outside the band: 118.00
      {0x10064, 617, 0x0895, 0x1895},  // 108.95 is no COM frequency: 118.95
  };
  for (const Case& c : cases) {
    panelhost::Host host;
    host.set_var(c.token, c.before);
    host.key_event(c.event, 0);
    EXPECT_EQ(host.var(c.token), c.after) << std::hex << c.event << " from " << c.before;
  }
}

TEST(KeyEvents, BaroKeepsBothUnitsTogether) {
  panelhost::Host host;
  host.set_var(75, 1013);
  host.key_event(0x1015B, 0);
  EXPECT_NEAR(host.var(76), 29.94, 0.005);
}

TEST(KeyEvents, SwapExchangesActiveAndPreset) {
  panelhost::Host host;
  host.set_var(23, 0x1895);
  host.set_var(617, 0x2110);
  host.key_event(0x10344, 0);
  EXPECT_EQ(host.var(23), 0x2110);
  EXPECT_EQ(host.var(617), 0x1895);
}

TEST(KeyEvents, UnknownEventsAreOnlyLogged) {
  panelhost::Host host;
  host.set_var(617, 0x1895);
  host.key_event(0x10173, 0);
  EXPECT_EQ(host.var(617), 0x1895);
  EXPECT_EQ(host.key_events().size(), 1u);
  EXPECT_EQ(panelhost::find_key_action(0x10173), nullptr);
}

TEST(KeyEvents, CanBeSwitchedOff) {
  panelhost::Host::Options options;
  options.act_on_key_events = false;
  panelhost::Host host(options);
  host.set_var(617, 0x1895);
  host.key_event(0x10065, 0);
  EXPECT_EQ(host.var(617), 0x1895);
}

// A click on the radio panel tunes the radio; the readout shows it after the
// next cycle.
TEST(KeyEvents, TuningClickShowsOnTheNextCycle) {
  paneltest::LoadedGauge g("radio_1");
  g.host.set_var(23, 0x1895);
  g.host.set_var(617, 0x2212);
  g.gauge->cycle();
  g.gauge->click(158, 9, panelhost::Click::Left);    // screen on
  g.gauge->click(9, 30, panelhost::Click::Left);     // COM line
  g.gauge->click(140, 115, panelhost::Click::Left);  // megahertz up
  g.gauge->cycle();
  EXPECT_EQ(g.text("com_preset_readout"), "123.12");
  g.gauge->click(145, 30, panelhost::Click::Left);  // swap
  g.gauge->cycle();
  EXPECT_EQ(g.text("com_active_readout"), "123.12");
  EXPECT_EQ(g.text("com_preset_readout"), "118.95");
}

TEST(KeyEvents, BaroClickOnTheStandbyInstrument) {
  paneltest::LoadedGauge g("standby_combi");
  g.host.set_var(75, 1013.2);
  g.gauge->click(20, 170, panelhost::Click::Left);
  g.gauge->cycle();
  EXPECT_EQ(g.text("baro_mb_readout"), "1014");
  EXPECT_EQ(g.text("baro_inhg_readout"), "29.94");
}

}  // namespace
