// The three one-button gauges.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gauge_fixture.h"

namespace {

using panelhost::Click;

// Each call loads a gauge of its own, so the list holds the events of this one click and nothing
// from an earlier case.
std::vector<ID32> events_after(const std::string& deliverable, int x, int y, Click kind) {
  paneltest::LoadedGauge g(deliverable);
  g.gauge->cycle();
  g.gauge->click(x, y, kind);
  std::vector<ID32> ids;
  for (const auto& k : g.host.key_events()) ids.push_back(k.id);
  return ids;
}

// Points on both sides of an edge pin the box down: in push_button_1 a click at x 21 counts and
// one at 22 does not. An empty list means the click must send nothing.
TEST(PushButtons, ClickBoxesAndEvents) {
  struct Case {
    const char* deliverable;
    int x, y;
    Click kind;
    std::vector<ID32> events;
  };
  const Case cases[] = {
      {"push_button_1", 0, 0, Click::Left, {}},
      {"push_button_1", 1, 1, Click::Left, {0x10173}},
      {"push_button_1", 21, 20, Click::Left, {0x10173}},
      {"push_button_1", 22, 20, Click::Left, {}},
      {"push_button_2", 0, 0, Click::Left, {0x10175}},
      {"push_button_2", 20, 20, Click::Left, {0x10175}},
      {"push_button_2", 21, 0, Click::Left, {}},
      {"electrical", 2, 2, Click::Left, {0x10176}},
      {"electrical", 15, 20, Click::Left, {0x10176}},  // two rows below the bitmap
      {"electrical", 15, 21, Click::Left, {}},
      {"electrical", 16, 10, Click::Left, {}},
      // No repeat flag and no right button.
      {"push_button_2", 5, 5, Click::LeftHeld, {}},
      {"push_button_2", 5, 5, Click::Right, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(events_after(c.deliverable, c.x, c.y, c.kind), c.events)
        << c.deliverable << " at " << c.x << "," << c.y;
  }
}

// LeftHeld stands for the button being kept down, and only the first press may send the event.
TEST(PushButtons, OneClickOneEvent) {
  paneltest::LoadedGauge g("push_button_1");
  g.gauge->click(5, 5, Click::Left);
  g.gauge->click(5, 5, Click::LeftHeld);
  g.gauge->click(5, 5, Click::LeftHeld);
  ASSERT_EQ(g.host.key_events().size(), 1u);
  EXPECT_EQ(g.host.key_events()[0].arg, 0u);
}

// Two of the deliverables carry the same module and gauge name, so those names alone cannot tell
// them apart; the gauge is loaded by its deliverable name.
TEST(PushButtons, IdentityAndChain) {
  struct Case {
    const char* deliverable;
    const char* module;
    const char* gauge;
  };
  for (Case c : {Case{"push_button_1", "TARVELO.gau", "TARVELO"},
                 Case{"push_button_2", "TARVELO.gau", "TARVELO"},
                 Case{"electrical", "electrical.gau", "electrical"}}) {
    paneltest::LoadedGauge g(c.deliverable);
    EXPECT_EQ(g.gauge->module().name(), c.module);
    EXPECT_STREQ(g.gauge->header().gauge_name, c.gauge);
    ASSERT_EQ(g.gauge->elements().size(), 1u);
    // Compared as a whole word, so an extra flag fails as surely as a missing one. No cycle has
    // run, so these are the flags from set-up.
    EXPECT_EQ(g.gauge->elements()[0].header->image_flags, 0x83u);
  }
}

// The gauge routines hand the chain to the host's element-list services.
TEST(PushButtons, GaugeRoutinesForwardTheChain) {
  paneltest::LoadedGauge g("push_button_1");
  // Kept as a reference on purpose: the counts read after the two cycles below must be the current
  // ones, not a copy from set-up.
  const auto& calls = g.host.element_list_calls();
  // query, install, initialize ran at set-up; install passed the host's argument on.
  EXPECT_EQ(calls[0], 1u);
  EXPECT_EQ(calls[1], 1u);
  EXPECT_EQ(calls[2], 1u);
  // The argument is the module's own handle, which shows that install forwards it rather than
  // passing something of its own.
  EXPECT_EQ(g.host.last_element_list_arg(), g.gauge->module().handle());
  g.gauge->cycle();
  g.gauge->cycle();
  // The counts are indexed by service, and each cycle adds one update and one plot, so two cycles
  // give 2.
  EXPECT_EQ(calls[3], 2u);  // update
  EXPECT_EQ(calls[5], 2u);  // plot
}

}  // namespace
