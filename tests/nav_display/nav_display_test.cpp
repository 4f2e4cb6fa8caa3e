// Navigation display: the element chain as built ("display" cover:
// tests/display), the relative angles that turn the pointers, the BCD frequencies with the NAV1
// source labels, and the gated and formatted readouts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "gauge_checks.h"
#include "gauge_fixture.h"

namespace {

using panelhost::ElementKind;

// Host tokens.
constexpr std::uint32_t kLocalHours = 3;
constexpr std::uint32_t kLocalMinutes = 4;
constexpr std::uint32_t kLocalSeconds = 5;
constexpr std::uint32_t kUtcHours = 6;
constexpr std::uint32_t kUtcMinutes = 7;
constexpr std::uint32_t kNav1Frequency = 24;
constexpr std::uint32_t kNav2Frequency = 27;
constexpr std::uint32_t kNav1Distance = 31;
constexpr std::uint32_t kNav2Distance = 35;
constexpr std::uint32_t kDeviation = 40;
constexpr std::uint32_t kNav1Gate = 49;
constexpr std::uint32_t kNav2Gate = 58;
constexpr std::uint32_t kBearing2 = 59;
constexpr std::uint32_t kHeading = 81;
constexpr std::uint32_t kCourseMode = 105;
constexpr std::uint32_t kHeadingMode = 106;
constexpr std::uint32_t kSelectedHeading = 107;
constexpr std::uint32_t kWindSpeed = 343;
constexpr std::uint32_t kWindDirection = 344;
// The TAT readout shows this value times 256, and its string record names no source token.
constexpr std::uint32_t kTatSource = 350;
constexpr std::uint32_t kSat = 800;
constexpr std::uint32_t kSelectedCourse = 854;

// The label and hostile-value tests set all of these to one value at once. A token the gauge
// starts to read belongs here too, or those tests leave it untouched.
constexpr std::uint32_t kAllTokens[] = {kLocalHours,
                                        kLocalMinutes,
                                        kLocalSeconds,
                                        kUtcHours,
                                        kUtcMinutes,
                                        kNav1Frequency,
                                        kNav2Frequency,
                                        kNav1Distance,
                                        kNav2Distance,
                                        kDeviation,
                                        kNav1Gate,
                                        kNav2Gate,
                                        kBearing2,
                                        kHeading,
                                        kCourseMode,
                                        kHeadingMode,
                                        kSelectedHeading,
                                        kWindSpeed,
                                        kWindDirection,
                                        kTatSource,
                                        kSat,
                                        kSelectedCourse,
                                        341,
                                        740};

// Each Nd loads its own gauge and host, so variables set in one case do not carry over to a case
// that builds a new one.
struct Nd : paneltest::LoadedGauge {
  Nd() : LoadedGauge("nav_display") {}
  // Screen on, so that nothing but the callbacks decide what is hidden.
  void cycle_on() {
    // The variable has to be set before the cycle, since the callbacks read it while the cycle
    // runs.
    host.set_named("display", 1);
    gauge->cycle();
  }
  // The cast does not check the element's kind, so `name` must be one of the sprites in kChain.
  const ELEMENT_SPRITE& sprite(const std::string& name) const {
    return *reinterpret_cast<const ELEMENT_SPRITE*>(element(name).header);
  }
};

// The chain as the host sees it -------------------------------------------------

using ChainEntry = paneltest::ChainEntryWithOffset;

constexpr ElementKind P = ElementKind::Sprite;
constexpr ElementKind S = ElementKind::String;

// Rows are in draw order, so the cover comes last and lies over everything else. For strings the
// first pair is the position: the wind direction starts at x = 8 and is 150 wide in kStrings,
// which gives the common right edge of 158. The CRS and ILS labels share the spot at 8, 168, and
// their callbacks decide which of them is seen.
const ChainEntry kChain[] = {
    {"nd_background", ElementKind::StaticImage, 0x100, {0, 0}, {0, 0}},
    {"wind_arrow", P, 0x2400, {0, 0}, {9, 25}},
    {"nd_compass_rose", P, 0x1400, {0, 0}, {77, 144}},
    {"nd_course_pointer", P, 0x2000, {0, 0}, {78, 144}},
    {"nd_deviation_bar", P, 0x1600, {0, 0}, {78, 144}},
    {"nd_heading_bug", P, 0x1800, {0, 0}, {78, 144}},
    {"vor2_pointer", P, 0x2200, {0, 0}, {78, 144}},
    {"wind_direction_readout", S, -1, {8, 2}, {0, 0}},
    {"wind_speed_readout", S, -1, {25, 2}, {0, 0}},
    {"heading_label", S, -1, {50, 34}, {0, 0}},
    {"nav1_distance_readout", S, -1, {8, 186}, {0, 0}},
    {"nav1_frequency_readout", S, -1, {8, 177}, {0, 0}},
    {"nav1_crs_label", S, -1, {8, 168}, {0, 0}},
    {"nav2_distance_readout", S, -1, {118, 186}, {0, 0}},
    {"nav2_frequency_readout", S, -1, {118, 177}, {0, 0}},
    {"vor2_label", S, -1, {118, 168}, {0, 0}},
    {"nav1_ils_label", S, -1, {8, 168}, {0, 0}},
    {"nd_heading_readout", S, -1, {72, 34}, {0, 0}},
    {"utc_label", S, -1, {26, 14}, {0, 0}},
    {"utc_hours_readout", S, -1, {45, 14}, {0, 0}},
    {"utc_minutes_readout", S, -1, {57, 14}, {0, 0}},
    {"tat_label", S, -1, {70, 14}, {0, 0}},
    {"tat_readout", S, -1, {88, 14}, {0, 0}},
    {"sat_label", S, -1, {111, 14}, {0, 0}},
    {"sat_readout", S, -1, {132, 14}, {0, 0}},
    {"selected_course_readout", S, -1, {62, 2}, {0, 0}},
    {"selected_heading_readout", S, -1, {111, 2}, {0, 0}},
    {"lt_label", S, -1, {100, 34}, {0, 0}},
    {"lt_hours_readout", S, -1, {115, 34}, {0, 0}},
    {"lt_minutes_readout", S, -1, {129, 34}, {0, 0}},
    {"lt_seconds_readout", S, -1, {143, 34}, {0, 0}},
    {"nd_display_off_cover", ElementKind::Icon, 0x1200, {0, 0}, {0, 0}},
};

TEST(NavDisplayChain, ElementsInDrawOrder) {
  Nd g;
  // A wrong chain ends the test here, before the lookups by name below depend on it.
  ASSERT_NO_FATAL_FAILURE(paneltest::expect_chain(*g.gauge, kChain));
  EXPECT_STREQ(g.gauge->header().gauge_name, "tarvelo");
  EXPECT_EQ(g.gauge->header().header_version, 800u);
  EXPECT_EQ(g.gauge->header().size_x_mm, 100u);
  EXPECT_EQ(g.gauge->module().name(), "tarvelo.gau");
  EXPECT_EQ(g.gauge->width(), 156);
  EXPECT_EQ(g.gauge->height(), 200);

  // Like sprite(), this cast is valid only because the chain check above has confirmed that the
  // cover is an icon.
  const auto& cover =
      *reinterpret_cast<const ELEMENT_ICON*>(g.element("nd_display_off_cover").header);
  EXPECT_EQ(cover.source.token, 0u);
  EXPECT_EQ(cover.switch_type, 3u);
  EXPECT_EQ(cover.frame_count, 2u);

  // No clickable areas: an empty parent, closed at once.
  const MOUSERECT* rects = g.gauge->header().mouse_rects;
  // The entries are read by index below, so a null table has to end the test first.
  ASSERT_NE(rects, nullptr);
  EXPECT_EQ(rects[0].type, MOUSE_RECT_PARENT);
  EXPECT_EQ(rects[0].cursor, CURSOR_NONE);
  EXPECT_EQ(rects[1].type, MOUSE_RECT_END_PARENT);
  EXPECT_EQ(rects[2].type, MOUSE_RECT_EOL);
  // This is the middle of the 156 by 200 gauge; with no area to take the click, it is reported as
  // not handled.
  EXPECT_FALSE(g.gauge->click(78, 100, panelhost::Click::Left));
}

// A source token of 0 means that the record itself names no variable for that axis. The axis can
// still move: the wind arrow has rotation source 0, yet its callback supplies the angle that
// RelativeAngle checks.
struct SpriteLook {
  const char* name;
  std::uint32_t x_source;
  double x_scale;
  std::uint32_t rotation_source;
  double rotation_scale;
};

// The rose turns with scale 1 and all the pointers with -1, so equal angles turn them in opposite
// directions. The deviation scale is -25/127, so a full deviation of -127 moves the bar by 25.
const SpriteLook kSprites[] = {
    {"wind_arrow", 0, 0.0, 0, -1.0},
    {"nd_compass_rose", 0, 0.0, kHeading, 1.0},
    {"nd_course_pointer", 0, 0.0, 0, -1.0},
    {"nd_deviation_bar", kDeviation, -0.196850393700787, 0, -1.0},
    {"nd_heading_bug", 0, 0.0, 0, -1.0},
    {"vor2_pointer", 0, 0.0, kBearing2, -1.0},
};

TEST(NavDisplayChain, SpriteRecords) {
  Nd g;
  for (const SpriteLook& want : kSprites) {
    SCOPED_TRACE(want.name);
    const ELEMENT_SPRITE& s = g.sprite(want.name);
    EXPECT_EQ(s.source_x.token, want.x_source);
    // Scales are compared exactly, so the table has to carry every digit of the deviation scale.
    EXPECT_EQ(s.scale_x, want.x_scale);
    EXPECT_EQ(s.source_y.token, 0u);
    EXPECT_EQ(s.scale_y, 0.0);
    EXPECT_EQ(s.source_rotation.token, want.rotation_source);
    EXPECT_EQ(s.rotation_scale, want.rotation_scale);
    EXPECT_EQ(s.texture_scale_x, 1.0f);
    EXPECT_EQ(s.texture_scale_y, 1.0f);
  }
}

using paneltest::StringLook;  // all 12 high, in Arial

// The last column is the source token. Both NAV1 source labels name the NAV1 frequency although
// their text is fixed, because it decides whether they are hidden. The TAT readout has 0 here, yet
// its text follows kTatSource.
const StringLook kStrings[] = {
    {"wind_direction_readout", {150, 12}, 0xFFFFFF, 0x80FFFF, kWindDirection},
    {"wind_speed_readout", {133, 12}, 0xFFFFFF, 0x4080FF, kWindSpeed},
    {"heading_label", {108, 12}, 0x000000, 0x00FFFF, 0},
    {"nav1_distance_readout", {150, 12}, 0xCECE00, 0x80FFFF, kNav1Distance},
    {"nav1_frequency_readout", {150, 12}, 0xCECE00, 0x00FFFF, kNav1Frequency},
    {"nav1_crs_label", {150, 12}, 0xCECE00, 0x00FFFF, kNav1Frequency},
    {"nav2_distance_readout", {40, 12}, 0x39E5E5, 0x80FFFF, kNav2Distance},
    {"nav2_frequency_readout", {40, 12}, 0x39E5E5, 0x00FFFF, kNav2Frequency},
    {"vor2_label", {40, 12}, 0x39E5E5, 0x80FFFF, 0},
    {"nav1_ils_label", {150, 12}, 0xCECE00, 0x4080FF, kNav1Frequency},
    {"nd_heading_readout", {86, 12}, 0xFFFFFF, 0x80FFFF, kHeading},
    {"utc_label", {132, 12}, 0xCECE00, 0x80FFFF, 0},
    {"utc_hours_readout", {113, 12}, 0xFFFFFF, 0x4080FF, kUtcHours},
    {"utc_minutes_readout", {101, 12}, 0xFFFFFF, 0x80FFFF, kUtcMinutes},
    {"tat_label", {88, 12}, 0x00E500, 0x4080FF, 0},
    {"tat_readout", {70, 12}, 0xFFFFFF, 0x80FFFF, 0},
    {"sat_label", {47, 12}, 0x00E500, 0x4080FF, 0},
    {"sat_readout", {26, 12}, 0xFFFFFF, 0x80FFFF, kSat},
    {"selected_course_readout", {96, 12}, 0xFFFFFF, 0x80FFFF, kSelectedCourse},
    {"selected_heading_readout", {47, 12}, 0xFFFFFF, 0x4080FF, kSelectedHeading},
    {"lt_label", {58, 12}, 0xCECE00, 0x4080FF, 0},
    {"lt_hours_readout", {43, 12}, 0xFFFFFF, 0x80FFFF, kLocalHours},
    {"lt_minutes_readout", {29, 12}, 0xFFFFFF, 0x4080FF, kLocalMinutes},
    {"lt_seconds_readout", {15, 12}, 0xFFFFFF, 0x80FFFF, kLocalSeconds},
};

TEST(NavDisplayChain, StringRecords) {
  Nd g;
  paneltest::expect_string_records(g, kStrings, 158);  // every box ends at x = 158
}

// Pointers over the rose --------------------------------------------------------------

// (bearing + 360) - heading, less 360 once above 359.
TEST(NavDisplayPointers, RelativeAngle) {
  struct Case {
    double bearing;
    double heading;
    double angle;
  };
  // 350 at heading 10 gives 700, less 360 is 340. 0 at heading 1 gives exactly 359, which is not
  // above the limit and stays, while 0 at 0.5 gives 359.5 and becomes -0.5. The 360 is taken off
  // at most once, so 720 at 0 gives 1080 and ends at 720. Nothing is added to a negative result,
  // so 0 at 400 stays at -40.
  const Case cases[] = {
      {10, 350, 20},  {350, 10, 340},    {0, 0, 0},         {0, 1, 359},
      {0, 0.5, -0.5}, {359.5, 0, 359.5}, {359.2, 0, 359.2}, {90, 90, 0},
      {720, 0, 720},  {-30, 0, 330},     {0, 400, -40},
  };
  // Row i goes with bearings[i]. The deviation bar turns with the course pointer, so those two
  // share a row; the other rows are filled up with null.
  const char* const pointers[][2] = {{"wind_arrow", nullptr},
                                     {"nd_course_pointer", "nd_deviation_bar"},
                                     {"nd_heading_bug", nullptr}};
  const std::uint32_t bearings[] = {kWindDirection, kSelectedCourse, kSelectedHeading};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bearing << " at heading " << c.heading);
    Nd g;
    g.host.set_var(kHeading, c.heading);
    for (std::size_t i = 0; i < 3; ++i) {
      // Only the pointer's own bearing counts.
      for (std::uint32_t b : bearings) g.host.set_var(b, b == bearings[i] ? c.bearing : 123.0);
      g.cycle_on();
      for (const char* name : pointers[i]) {
        if (name == nullptr) continue;
        SCOPED_TRACE(name);
        // Axis 2 is the rotation, 0 is x and 1 is y. The comparison allows a few units of rounding
        // because the sum and the subtraction can each round, as with 359.2.
        EXPECT_DOUBLE_EQ(g.value(name, 2), c.angle);
      }
    }
  }
}

// These axes hand the host's number on unchanged, so they are compared exactly. With the heading
// taken off, the VOR 2 pointer would read 47.65 instead of 47.25.
TEST(NavDisplayPointers, PassThroughAxes) {
  Nd g;
  g.host.set_var(kHeading, 359.6);
  g.host.set_var(kBearing2, 47.25);
  g.host.set_var(kDeviation, -127);
  g.cycle_on();
  EXPECT_EQ(g.value("nd_compass_rose", 2), 359.6);  // turned by the heading itself
  EXPECT_EQ(g.value("vor2_pointer", 2), 47.25);     // no heading taken off
  EXPECT_EQ(g.value("nd_deviation_bar", 0), -127);  // full precision, scaled by the host
  for (const SpriteLook& s : kSprites) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(g.value(s.name, 1), 0.0);
    // The deviation bar is left out because its x carries the -127 set above; every other sprite
    // has to stay at 0 in x.
    if (s.x_source == 0) {
      EXPECT_EQ(g.value(s.name, 0), 0.0);
    }
  }
}

// NAV sources -----------------------------------------------------------------------

TEST(NavDisplayNav, BcdFrequencies) {
  struct Case {
    double bcd;
    const char* text;
    bool ils;
    bool crs;
  };
  // The text is a fixed 1 followed by the four nibbles, with the point after the second: 0x1195
  // gives 1, 1, 1, then 95. The value is first cut to an integer, so 0x1195 + 0.99 still reads
  // 111.95, and only its low 16 bits are kept, so -1 prints like 0xFFFF. In this table ILS is seen
  // up to 111.97 and CRS from 111.97 on, hence the row with both.
  const Case cases[] = {
      {0x1095, "110.95", true, false},
      {0x1195, "111.95", true, false},  // single precision reads below 111.95
      {0x1197, "111.97", true, true},   // not a channel: both labels, one over the other
      {0x1200, "112.00", false, true},
      {0x1790, "117.90", false, true},
      {0x0000, "100.00", true, false},
      {0x1A00, "1110.00", false, true},        // a nibble above 9 prints as two digits
      {0xFFFF, "11515.15", false, true},       // every nibble above 9
      {0x51195, "111.95", true, false},        // only the low 16 bits are digits
      {0x1195 + 0.99, "111.95", true, false},  // the fraction is cut off
      {-1.0, "11515.15", false, true},         // two's complement low bits
      {4294967296.0 + 0x1200, "112.00", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Nd g;
    g.host.set_var(kNav1Frequency, c.bcd);
    // NAV2 gets the same number, so one expected text serves both readouts.
    g.host.set_var(kNav2Frequency, c.bcd);
    g.cycle_on();
    EXPECT_EQ(g.text("nav1_frequency_readout"), c.text);
    EXPECT_EQ(g.text("nav2_frequency_readout"), c.text);
    // The numeric value is 13 whatever the frequency; only the text carries the digits.
    EXPECT_EQ(g.value("nav1_frequency_readout"), 13.0);
    EXPECT_EQ(g.value("nav2_frequency_readout"), 13.0);
    EXPECT_EQ(g.hidden("nav1_ils_label"), !c.ils);
    EXPECT_EQ(g.hidden("nav1_crs_label"), !c.crs);
    // Both labels keep their text while hidden, so hiding must not be done by clearing the string.
    EXPECT_EQ(g.text("nav1_ils_label"), "ILS");
    EXPECT_EQ(g.text("nav1_crs_label"), "CRS");
    EXPECT_EQ(g.value("nav1_ils_label"), 13.0);
    EXPECT_EQ(g.value("nav1_crs_label"), 13.0);
    EXPECT_FALSE(g.hidden("nav1_frequency_readout"));
  }
}

// The ILS and CRS labels follow NAV1 only.
TEST(NavDisplayNav, SourceLabelsFollowNav1) {
  Nd g;
  // 0x1090 reads 110.90, which lies in the ILS range.
  g.host.set_var(kNav1Frequency, 0x1090);
  g.host.set_var(kNav2Frequency, 0x1150);
  g.cycle_on();
  EXPECT_FALSE(g.hidden("nav1_ils_label"));
  EXPECT_TRUE(g.hidden("nav1_crs_label"));
  // The NAV2 label is fixed: 0x1150 reads 111.50, which would bring up ILS on the NAV1 side, and
  // it still says VOR 2.
  EXPECT_EQ(g.text("vor2_label"), "VOR 2");
  EXPECT_FALSE(g.hidden("vor2_label"));
}

TEST(NavDisplayNav, DistanceGates) {
  struct Case {
    double gate;
    bool shown;
  };
  // The gate has to be strictly above 250. NaN must hide the distance, which holds for a test of
  // "shown when above" but not for one of "hidden when at or below", since both comparisons are
  // false for NaN.
  const Case cases[] = {{250.0, false}, {250.5, true},
                        {0.0, false},   {-1e300, false},
                        {1e9, true},    {std::numeric_limits<double>::quiet_NaN(), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gate);
    Nd g;
    g.host.set_var(kNav1Distance, 12.3);
    g.host.set_var(kNav2Distance, 7.06);
    g.host.set_var(kNav1Gate, c.gate);
    g.host.set_var(kNav2Gate, 300.0);  // the other side stays shown
    g.cycle_on();
    EXPECT_EQ(g.hidden("nav1_distance_readout"), !c.shown);
    EXPECT_FALSE(g.hidden("nav2_distance_readout"));
    // The text is written either way.
    EXPECT_EQ(g.text("nav1_distance_readout"), "12.3 NM");
    // The value passes through single precision, so it equals 12.3f widened to double and not the
    // double 12.3.
    EXPECT_EQ(g.value("nav1_distance_readout"), static_cast<double>(12.3f));
    EXPECT_EQ(g.text("nav2_distance_readout"), "7.1 NM");

    // The sides are swapped on the same gauge, so a NAV1 distance hidden by the first cycle must
    // come back in the second. The flag has to be written both ways on every cycle.
    g.host.set_var(kNav1Gate, 300.0);
    g.host.set_var(kNav2Gate, c.gate);
    g.cycle_on();
    EXPECT_FALSE(g.hidden("nav1_distance_readout"));
    EXPECT_EQ(g.hidden("nav2_distance_readout"), !c.shown);
  }
}

// Readouts above the arc -----------------------------------------------------------

TEST(NavDisplayReadouts, ModeGatedTargets) {
  struct Case {
    double flag;
    bool shown;
  };
  // Only exactly 1 shows the target, so a test for non-zero would fail at 0.5, 2 and -1. The
  // comparison must be made in double precision: the next double above 1 would round to 1 as a
  // float and show the readout.
  const Case cases[] = {{1.0, true},
                        {0.0, false},
                        {0.5, false},
                        {2.0, false},
                        {-1.0, false},
                        {std::nextafter(1.0, 2.0), false},
                        {std::numeric_limits<double>::quiet_NaN(), false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flag);
    Nd g;
    g.host.set_var(kSelectedHeading, 45);
    g.host.set_var(kSelectedCourse, 7.5);
    g.host.set_var(kHeadingMode, c.flag);
    // The course side is held on while the heading flag varies, which shows that each flag gates
    // its own readout only.
    g.host.set_var(kCourseMode, 1.0);
    g.cycle_on();
    EXPECT_EQ(g.hidden("selected_heading_readout"), !c.shown);
    EXPECT_FALSE(g.hidden("selected_course_readout"));
    // The text is written whether or not the readout is hidden. Numbers are rounded to whole
    // degrees and padded to three digits, so the course of 7.5 reads 008.
    EXPECT_EQ(g.text("selected_heading_readout"), "HDG 045");
    EXPECT_EQ(g.text("selected_course_readout"), "CRS 008");
    EXPECT_EQ(g.value("selected_heading_readout"), 45.0);

    // On the second cycle the roles change, and a heading readout hidden before has to reappear.
    g.host.set_var(kHeadingMode, 1.0);
    g.host.set_var(kCourseMode, c.flag);
    g.cycle_on();
    EXPECT_FALSE(g.hidden("selected_heading_readout"));
    EXPECT_EQ(g.hidden("selected_course_readout"), !c.shown);
  }
}

TEST(NavDisplayReadouts, Formats) {
  // Each row gives the token, the value set, the readout, its text and its number. Rounding
  // affects only the text: heading 359.6 prints 360, without wrapping to 000, while the number
  // stays 359.6 in single precision. For TAT, 0.1 times 256 is 25.6 and prints 26.
  const paneltest::ReadoutCase cases[] = {
      {kWindDirection, 90, "wind_direction_readout", "090/", 90},
      {kWindSpeed, 5, "wind_speed_readout", "005", 5},
      {kWindSpeed, 123.4, "wind_speed_readout", "123", static_cast<double>(123.4f)},
      {kHeading, 359.6, "nd_heading_readout", "360", static_cast<double>(359.6f)},
      {kHeading, 4.4, "nd_heading_readout", "004", static_cast<double>(4.4f)},
      {kUtcHours, 7, "utc_hours_readout", "07 :", 7},
      {kUtcMinutes, 5, "utc_minutes_readout", "5", 5},  // no leading zero
      {kUtcMinutes, 42, "utc_minutes_readout", "42", 42},
      {kLocalHours, 7, "lt_hours_readout", "07:", 7},
      {kLocalMinutes, 5, "lt_minutes_readout", "05:", 5},
      {kLocalSeconds, 9, "lt_seconds_readout", "09", 9},
      {kSat, -12.6, "sat_readout", "-13 C", static_cast<double>(-12.6f)},
      // TAT: the table value times 256
      {kTatSource, 0.1, "tat_readout", "26 C", static_cast<double>(25.6f)},
      {kTatSource, -0.25, "tat_readout", "-64 C", -64},
  };
  paneltest::expect_readouts("nav_display", cases);
}

TEST(NavDisplayReadouts, Labels) {
  // ILS and CRS are left out because NAV1 can hide them; these six must stay visible whatever the
  // variables hold.
  const std::pair<const char*, const char*> labels[] = {
      {"heading_label", "HDG"}, {"vor2_label", "VOR 2"}, {"utc_label", "UTC"},
      {"tat_label", "TAT"},     {"sat_label", "SAT"},    {"lt_label", "LT"},
  };
  Nd g;
  // One arbitrary value goes to every token, gates and mode flags included, so a label that
  // depended on one of them could show it.
  for (std::uint32_t token : kAllTokens) g.host.set_var(token, 77.7);
  g.cycle_on();
  for (auto [name, text] : labels) {
    SCOPED_TRACE(name);
    EXPECT_EQ(g.text(name), text);
    EXPECT_EQ(g.value(name), 0.0);  // no source of their own
    EXPECT_FALSE(g.hidden(name));
    EXPECT_TRUE(g.bright(name));
  }
}

// Whatever the host hands over, every callback returns and every text stays
// inside its buffer (the sanitizer build checks the conversions).
TEST(NavDisplayReadouts, HostileValuesStayDefined) {
  // The extra value is one below the smallest 32-bit signed integer, so a direct conversion to
  // that type would be out of range.
  paneltest::expect_texts_bounded_at_hostile_values("nav_display", kAllTokens, {-2147483649.0});
  Nd g;
  // Setting every token alike also makes bearing and heading equal, which the last check below
  // relies on.
  for (std::uint32_t token : kAllTokens) g.host.set_var(token, 1e300);
  g.cycle_on();
  EXPECT_EQ(g.text("wind_speed_readout"), "inf");         // beyond the float range
  // 1e300 is a whole multiple of 65536, so its low 16 bits are 0000 and print like a frequency of
  // zero.
  EXPECT_EQ(g.text("nav1_frequency_readout"), "100.00");  // no low bits left
  EXPECT_EQ(g.value("nd_compass_rose", 2), 1e300);        // passed through
  // Adding 360 leaves 1e300 unchanged in double precision, and taking off the equal heading gives
  // 0, which is not above 359 and so stays.
  EXPECT_EQ(g.value("nd_heading_bug", 2), 0.0);           // the 360 is lost in 1e300
}

}  // namespace
