/*
 * Sets one host variable, runs one cycle and expects the compass card to return it.
 */
#include "gauge_fixture.h"

TEST(Smoke, LoadsCompass) {
  paneltest::LoadedGauge g("compass");
  g.host.set_var(83, 90);
  g.gauge->cycle();
  EXPECT_EQ(g.value("compass_card", 2), 90);
}
