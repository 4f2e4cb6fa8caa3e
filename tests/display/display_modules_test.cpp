// The "display" switch as the four screen modules share it: an overlay that
// covers the screen only while "display" is 0, the first draw that zeroes
// "display" once, an unbound "display" read as off, and an overlay that never
// turns bright while every other element with a callback does.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>

#include "gauge_fixture.h"

namespace {

using panelhost::ElementKind;

struct Screen {
  const char* deliverable;
  const char* overlay;  // the element that blanks the screen
};

void PrintTo(const Screen& s, std::ostream* os) { *os << s.deliverable; }

class DisplayOverlay : public ::testing::TestWithParam<Screen> {
 protected:
  const char* overlay() const { return GetParam().overlay; }
};

TEST_P(DisplayOverlay, ShowsOnlyWhileDisplayIsZero) {
  paneltest::LoadedGauge g(GetParam().deliverable);
  g.gauge->cycle();  // first draw: zeroes "display"
  for (std::int32_t value : {0, 1, 5, -1, std::numeric_limits<std::int32_t>::min(), 0}) {
    SCOPED_TRACE(value);
    g.host.set_named("display", value);
    g.gauge->cycle();
    EXPECT_EQ(g.hidden(overlay()), value != 0);
    EXPECT_EQ(g.value(overlay()), 0.0);         // always frame 0
    EXPECT_EQ(g.host.named("display"), value);  // never written again
  }
  // The overlay never turns bright; every other element with a callback does.
  for (const auto& e : g.gauge->elements()) {
    if (e.kind == ElementKind::StaticImage) continue;
    SCOPED_TRACE(e.header->name);
    EXPECT_EQ(g.bright(e.header->name), std::string(e.header->name) != overlay());
  }
}

TEST_P(DisplayOverlay, FirstDrawZeroesDisplayOnce) {
  paneltest::LoadedGauge g(GetParam().deliverable);
  g.host.set_named("display", 7);
  g.gauge->cycle();
  // The elements ran before the first draw, so they still saw the screen on.
  EXPECT_TRUE(g.hidden(overlay()));
  EXPECT_EQ(g.host.named("display"), 0);
  g.gauge->cycle();
  EXPECT_FALSE(g.hidden(overlay()));

  g.host.set_named("display", 1);  // someone switches the screens on
  g.gauge->cycle();
  g.gauge->cycle();
  EXPECT_EQ(g.host.named("display"), 1);
  EXPECT_TRUE(g.hidden(overlay()));
}

TEST_P(DisplayOverlay, UnboundDisplayReadsAsOff) {
  panelhost::Host::Options options;
  options.register_display = false;
  paneltest::LoadedGauge g(GetParam().deliverable, options);
  g.gauge->cycle();
  g.gauge->cycle();
  EXPECT_FALSE(g.hidden(overlay()));
  EXPECT_FALSE(g.host.has_named("display"));
}

INSTANTIATE_TEST_SUITE_P(Screens, DisplayOverlay,
                         ::testing::Values(Screen{"eicas_upper", "upper_display_overlay"},
                                           Screen{"eicas_lower", "lower_display_overlay"},
                                           Screen{"pfd", "display_off_cover"},
                                           Screen{"nav_display", "nd_display_off_cover"}),
                         [](const ::testing::TestParamInfo<Screen>& info) {
                           return std::string(info.param.deliverable);
                         });

}  // namespace
