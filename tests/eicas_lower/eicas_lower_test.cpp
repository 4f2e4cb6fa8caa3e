// Lower EICAS: the element chain as built, the EGT, trim and cabin callbacks,
// and the status list at the values where its rules turn ("display" blanking:
// tests/display).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "gauge_checks.h"
#include "gauge_fixture.h"

namespace {

using panelhost::ElementKind;

// Host tokens.
constexpr std::uint32_t kLeftEgt = 567;
constexpr std::uint32_t kRightEgt = 577;
constexpr std::uint32_t kStabTrim = 783;
constexpr std::uint32_t kAileronTrim = 785;
constexpr std::uint32_t kRudderTrim = 787;
constexpr std::uint32_t kCabinTemp = 341;
constexpr std::uint32_t kParkBrake = 323;
constexpr std::uint32_t kLeftN1 = 624;
constexpr std::uint32_t kRightN1 = 643;
constexpr std::uint32_t kSpoilerArm = 324;

// Every source the tests below drive. The tests that flood all inputs at once loop over this
// table, so a token left out here goes untested there.
constexpr std::uint32_t kAllTokens[] = {kLeftEgt,    kRightEgt,  kStabTrim,  kAileronTrim,
                                        kRudderTrim, kCabinTemp, kParkBrake, kLeftN1,
                                        kRightN1,    kSpoilerArm};

// Each test builds its own, so no variable or hidden flag carries over from another test.
struct Eicas : paneltest::LoadedGauge {
  Eicas() : LoadedGauge("eicas_lower") {}
  // Screens on, so that nothing but the callbacks decide what is hidden.
  void cycle_on() {
    // The first draw sets "display" back to 0, but only after the elements have run. Setting it
    // before each cycle therefore lets every cycle see the screen on.
    host.set_named("display", 1);
    gauge->cycle();
  }
  bool shown(const std::string& name) const { return !hidden(name); }
};

// The chain as the host sees it -------------------------------------------------

using ChainEntry = paneltest::ChainEntryWithOffset;

constexpr ElementKind N = ElementKind::Needle;
constexpr ElementKind S = ElementKind::String;
constexpr ElementKind I = ElementKind::Icon;

// The order matters: later rows are drawn over earlier ones. Each white status line follows the
// red one at the same position and so lies on top, and the overlay comes last to cover everything.
// For a needle the first pair is its pivot on the gauge. Strings have no bitmap and carry -1.
const ChainEntry kChain[] = {
    {"lower_background", ElementKind::StaticImage, 0x100, {0, 0}, {0, 0}},
    {"lower_artwork", I, 0x1100, {0, 0}, {0, 0}},
    {"left_egt_needle", N, 0x1200, {26, 168}, {0, 3}},
    {"right_egt_needle", N, 0x1200, {74, 170}, {0, 3}},
    {"left_egt_readout", S, -1, {26, 155}, {0, 0}},
    {"right_egt_readout", S, -1, {73, 155}, {0, 0}},
    {"stab_trim_pointer", ElementKind::Slider, 0x1300, {152, 35}, {0, 0}},
    {"aileron_trim_needle", N, 0x1400, {120, 45}, {19, 3}},
    {"rudder_trim_needle", N, 0x1200, {140, 91}, {1, 3}},
    {"oxy_readout", S, -1, {146, 119}, {0, 0}},
    {"cabin_temp_readout", S, -1, {146, 132}, {0, 0}},
    {"rate_readout", S, -1, {146, 160}, {0, 0}},
    {"l_eng_shutdown_red", S, -1, {8, 14}, {0, 0}},
    {"park_brake_on_red", S, -1, {8, 5}, {0, 0}},
    {"park_brake_white", S, -1, {8, 5}, {0, 0}},
    {"l_eng_shutdown_white", S, -1, {8, 14}, {0, 0}},
    {"r_eng_shutdown_red", S, -1, {8, 23}, {0, 0}},
    {"r_eng_shutdown_white", S, -1, {8, 23}, {0, 0}},
    {"spoil_arm_red", S, -1, {8, 32}, {0, 0}},
    {"spoil_white", S, -1, {8, 32}, {0, 0}},
    {"lower_display_overlay", I, 0x1700, {0, 0}, {0, 0}},
};

TEST(EicasLowerChain, ElementsInDrawOrder) {
  Eicas g;
  // A fatal failure inside the helper leaves only the helper; the wrapper ends this test as well.
  ASSERT_NO_FATAL_FAILURE(paneltest::expect_chain(*g.gauge, kChain));
  const GAUGEHDR& header = g.gauge->header();
  EXPECT_STREQ(header.gauge_name, "TARVELO");
  EXPECT_EQ(header.header_version, 800u);
  EXPECT_EQ(header.size_x_mm, 100u);
  EXPECT_EQ(g.gauge->module().name(), "TARVELO.gau");
  EXPECT_EQ(g.gauge->width(), 181);
  EXPECT_EQ(g.gauge->height(), 226);

  // No clickable areas: an empty parent closed at once.
  const MOUSERECT* r = header.mouse_rects;
  // Fatal, because the records are read through this pointer next.
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[0].type, MOUSE_RECT_PARENT);
  EXPECT_EQ(r[0].box.width, 0);
  EXPECT_EQ(r[0].box.height, 0);
  EXPECT_EQ(r[1].type, MOUSE_RECT_END_PARENT);
  EXPECT_EQ(r[2].type, MOUSE_RECT_EOL);
  // A point near the middle of the 181 by 226 gauge, which no area claims.
  EXPECT_FALSE(g.gauge->click(90, 100, panelhost::Click::Left));
}

TEST(EicasLowerChain, Icons) {
  Eicas g;
  for (const char* name : {"lower_artwork", "lower_display_overlay"}) {
    SCOPED_TRACE(name);
    // The cast relies on the element being an icon, which the chain test checks by kind.
    const auto& icon = *reinterpret_cast<const ELEMENT_ICON*>(g.element(name).header);
    EXPECT_EQ(icon.source.token, 0u);
    EXPECT_EQ(icon.switch_type, 3u);
    // Two frames are declared although bitmaps 0x1101 and 0x1701 do not exist, so the icon's value
    // has to stay at frame 0.
    EXPECT_EQ(icon.frame_count, 2u);
    EXPECT_EQ(icon.scale, 0.0);
    EXPECT_EQ(icon.offset, 0.0);
  }
}

using paneltest::StringLook;  // all in Arial

// Each row gives name, box size, two colours and source token. Colours hold red in the low byte,
// so 0x0000FF is red. Token 0 means no source: the left red shutdown line has none because it
// takes N1 from the table instead. Widths follow from the x positions in the chain: 26 + 157, 73 +
// 110, 146 + 37 and 8 + 175 all give 183.
const StringLook kStrings[] = {
    {"left_egt_readout", {157, 14}, 0x00E400, 0x000000, kLeftEgt},
    {"right_egt_readout", {110, 14}, 0x00E400, 0x000000, kRightEgt},
    {"oxy_readout", {37, 14}, 0x00FF00, 0x80FFFF, 0},
    {"cabin_temp_readout", {37, 14}, 0xFFFFFF, 0x80FFFF, kCabinTemp},
    {"rate_readout", {37, 14}, 0x00FF00, 0x80FFFF, 0},
    {"l_eng_shutdown_red", {175, 12}, 0x0000FF, 0x80FFFF, 0},
    {"park_brake_on_red", {175, 12}, 0x0000FF, 0x80FFFF, kParkBrake},
    {"park_brake_white", {175, 12}, 0xFFFFFF, 0x80FFFF, kParkBrake},
    {"l_eng_shutdown_white", {175, 12}, 0xFFFFFF, 0x80FFFF, kLeftN1},
    {"r_eng_shutdown_red", {175, 12}, 0x0000FF, 0x80FFFF, kRightN1},
    {"r_eng_shutdown_white", {175, 12}, 0xFFFFFF, 0x00FFFF, kRightN1},
    {"spoil_arm_red", {175, 12}, 0x0000FF, 0x00FFFF, kSpoilerArm},
    {"spoil_white", {175, 12}, 0xFFFFFF, 0x80FFFF, kSpoilerArm},
};

TEST(EicasLowerChain, StringRecords) {
  Eicas g;
  // Every box ends at x = 183, two pixels beyond the gauge.
  paneltest::expect_string_records(g, kStrings, 183);
}

TEST(EicasLowerChain, NeedleCalibrationAndSlider) {
  // Each calibration entry pairs a point on the gauge with the value at which the needle points
  // there. The left EGT needle turns about (26, 168), so 400 at (45, 168) is straight to the right
  // and 1990 at (10, 158) is up to the left. The rudder needle at 0 points from (140, 91) straight
  // down to (140, 110).
  const paneltest::NeedleLook rows[] = {
      {"left_egt_needle", kLeftEgt, {}, {{{45, 168}, 400}, {{10, 158}, 1990}}},
      {"right_egt_needle", kRightEgt, {}, {{{93, 170}, 400}, {{57, 161}, 1990}}},
      {"aileron_trim_needle",
       kAileronTrim,
       {},
       {{{129, 27}, -0.17}, {{140, 46}, 0}, {{129, 58}, 0.17}}},
      {"rudder_trim_needle",
       kRudderTrim,
       {},
       {{{157, 100}, -0.17}, {{140, 110}, 0}, {{126, 101}, 0.17}}},
  };
  Eicas g;
  // The pivots are checked with the chain.
  ASSERT_NO_FATAL_FAILURE(paneltest::expect_needles(g, rows, /*check_pivots=*/false));
  const auto& slider =
      *reinterpret_cast<const ELEMENT_SLIDER*>(g.element("stab_trim_pointer").header);
  // No source and a zero scale for x: the pointer moves vertically only.
  EXPECT_EQ(slider.source_x.token, 0u);
  EXPECT_EQ(slider.scale_x, 0.0);
  EXPECT_EQ(slider.source_y.token, kStabTrim);
  // Compared exactly as a double. The literal is 11/28 rounded to fifteen digits, and writing the
  // fraction instead would give a slightly different number.
  EXPECT_EQ(slider.scale_y, 0.392857142857143);
}

// Dials, trims and cabin column -------------------------------------------------------

TEST(EicasLowerReadouts, TextsAndValues) {
  // Columns are source token, input, element, expected text and expected value. The value has
  // passed through single precision, so inputs a float cannot hold, such as 850.3, are expected as
  // the float nearest to them. 612.5 and the whole numbers survive unchanged and need no cast.
  const paneltest::ReadoutCase cases[] = {
      {kLeftEgt, 400, "left_egt_readout", "400", 400},
      {kRightEgt, 1990, "right_egt_readout", "1990", 1990},
      // printed as delivered, single precision first: 612.5 rounds to even
      {kLeftEgt, 612.5, "left_egt_readout", "612", 612.5},
      {kRightEgt, 850.3, "right_egt_readout", "850", static_cast<double>(850.3f)},
      {kLeftEgt, -20, "left_egt_readout", "-20", -20},
      {kCabinTemp, 22.4, "cabin_temp_readout", "22 C", static_cast<double>(22.4f)},
      {kCabinTemp, -3.6, "cabin_temp_readout", "-4 C", static_cast<double>(-3.6f)},
      {kCabinTemp, 0, "cabin_temp_readout", "0 C", 0},
  };
  paneltest::expect_readouts("eicas_lower", cases);
}

// Needles and the slider hand the host's value over in full precision.
TEST(EicasLowerReadouts, NeedlesAndSliderPassTheirSource) {
  Eicas g;
  g.host.set_var(kLeftEgt, 400);
  g.host.set_var(kRightEgt, 2500.3);  // beyond the dial: the host's rule applies
  // A float cannot hold this number, so the exact comparison below fails if the callback goes
  // through single precision on the way.
  g.host.set_var(kAileronTrim, 0.0123456789);
  g.host.set_var(kRudderTrim, -0.3);
  g.host.set_var(kStabTrim, -17.25);
  g.cycle_on();
  EXPECT_EQ(g.value("left_egt_needle"), 400);
  EXPECT_EQ(g.value("right_egt_needle"), 2500.3);
  EXPECT_EQ(g.value("aileron_trim_needle"), 0.0123456789);
  EXPECT_EQ(g.value("rudder_trim_needle"), -0.3);
  // The slider has one value for each axis: 0 is x, which has no source, and 1 is y, the
  // stabiliser trim.
  EXPECT_EQ(g.value("stab_trim_pointer", 0), 0.0);
  EXPECT_EQ(g.value("stab_trim_pointer", 1), -17.25);
  EXPECT_EQ(g.value("lower_artwork"), 0.0);
}

TEST(EicasLowerReadouts, OxyAndRateAreFixed) {
  Eicas g;
  // The same gauge takes ordinary, huge and non-numeric input in turn, and neither text may react
  // to any of it.
  for (double v : {0.0, 1.0, -1e300, std::numeric_limits<double>::quiet_NaN()}) {
    for (std::uint32_t token : kAllTokens) g.host.set_var(token, v);
    g.cycle_on();
    EXPECT_EQ(g.text("oxy_readout"), "1590");
    EXPECT_EQ(g.text("rate_readout"), "0");
    EXPECT_EQ(g.value("oxy_readout"), 0.0);
    EXPECT_EQ(g.value("rate_readout"), 0.0);
    EXPECT_FALSE(g.hidden("oxy_readout"));
    EXPECT_FALSE(g.hidden("rate_readout"));
  }
}

// Status list ---------------------------------------------------------------------------

struct StatusPair {
  // One host value drives both lines of the pair.
  std::uint32_t token;
  const char* red;
  const char* white;
  const char* red_text;
  const char* white_text;
};

// Red while below 5, white while above 4, both (white on top) in between.
TEST(EicasLowerStatus, EngineShutdownLines) {
  const StatusPair engines[] = {
      {kLeftN1, "l_eng_shutdown_red", "l_eng_shutdown_white", "L ENG SHUTDOWN", "L ENG SHUTDOWN"},
      {kRightN1, "r_eng_shutdown_red", "r_eng_shutdown_white", "R ENG SHUTDOWN", "R ENG SHUTDOWN"},
  };
  // Each state is N1, red shown, white shown. Both limits are exclusive: at exactly 4 only red
  // shows, at exactly 5 only white. 4.0000001 becomes 4.0 in single precision, where neighbouring
  // values near 4 lie about 0.0000005 apart, so the white line does not yet see a value above 4.
  const std::tuple<double, bool, bool> states[] = {
      {0, true, false},  {4, true, false},  {4.5, true, true},        {5, false, true},
      {95, false, true}, {-2, true, false}, {4.0000001, true, false},
  };
  for (const StatusPair& e : engines) {
    for (auto [n1, red, white] : states) {
      SCOPED_TRACE(std::string(e.red) + " at " + std::to_string(n1));
      // A new gauge for every state, so a flag left over from the previous state cannot make a
      // check pass.
      Eicas g;
      g.host.set_var(e.token, n1);
      g.cycle_on();
      EXPECT_EQ(g.shown(e.red), red);
      EXPECT_EQ(g.shown(e.white), white);
      // The texts are compared in every state, also while the line is hidden: hiding a line does
      // not clear its text.
      EXPECT_EQ(g.text(e.red), e.red_text);
      EXPECT_EQ(g.text(e.white), e.white_text);
      // Only the white line is checked here, since the left red line has no source of its own and
      // reports 0 whatever N1 is.
      EXPECT_EQ(g.value(e.white), static_cast<double>(static_cast<float>(n1)));
    }
  }
}

// The left red line compares N1 from the table in full precision, the others
// their own source in single precision: just below 5 they part.
TEST(EicasLowerStatus, LeftRedLineComparesInFullPrecision) {
  // The largest double below 5. In full precision it is still less than 5, so the left red line
  // shows; as a float it equals 5, so the right one is hidden.
  const double just_below_five = std::nextafter(5.0, 0.0);  // rounds to 5.0f
  Eicas g;
  g.host.set_var(kLeftN1, just_below_five);
  g.host.set_var(kRightN1, just_below_five);
  g.cycle_on();
  EXPECT_TRUE(g.shown("l_eng_shutdown_red"));
  EXPECT_FALSE(g.shown("r_eng_shutdown_red"));
  // 0 because this line has no source, while the right line returns its N1 already rounded to 5.
  EXPECT_EQ(g.value("l_eng_shutdown_red"), 0.0);
  EXPECT_EQ(g.value("r_eng_shutdown_red"), 5.0);
}

// White while exactly 0, red while above 0, blank below 0 or without a number.
TEST(EicasLowerStatus, ParkBrakeAndSpoilerLines) {
  const StatusPair pairs[] = {
      {kParkBrake, "park_brake_on_red", "park_brake_white", "PARK BRAKE ON", "PARK BRAKE"},
      {kSpoilerArm, "spoil_arm_red", "spoil_white", "SPOIL ARM", "SPOIL"},
  };
  // Each state is input, red shown, white shown. NaN is neither above 0 nor equal to 0, so both
  // lines stay hidden, as they do at -1. Negative zero compares equal to 0 and shows the white
  // line.
  const std::tuple<double, bool, bool> states[] = {
      {0, false, true},     {1, true, false},
      {0.25, true, false},  {-1, false, false},
      {1e-50, false, true},  // 0 in single precision
      {-0.0, false, true},  {std::numeric_limits<double>::quiet_NaN(), false, false},
  };
  for (const StatusPair& p : pairs) {
    for (auto [input, red, white] : states) {
      SCOPED_TRACE(std::string(p.red) + " at " + std::to_string(input));
      Eicas g;
      g.host.set_var(p.token, input);
      g.cycle_on();
      EXPECT_EQ(g.shown(p.red), red);
      EXPECT_EQ(g.shown(p.white), white);
      EXPECT_EQ(g.text(p.red), p.red_text);
      EXPECT_EQ(g.text(p.white), p.white_text);
      // Takes the expected value through the same rounding, so 1e-50 is expected as 0.
      const double f = static_cast<double>(static_cast<float>(input));
      // NaN never equals itself, so an equality check would fail even on the right result.
      if (std::isnan(input)) {
        EXPECT_TRUE(std::isnan(g.value(p.red)));
      } else {
        EXPECT_EQ(g.value(p.red), f);
        EXPECT_EQ(g.value(p.white), f);
      }
    }
  }
}

// A line follows its value back and forth: the hidden flag is written on every
// cycle.
TEST(EicasLowerStatus, LinesFollowTheirValue) {
  // One gauge serves the whole sequence, unlike in the tests above. It goes from red to white and
  // back, then through -1, where both are hidden, to white again. A callback that set the flag but
  // did not clear it would fail on the way.
  Eicas g;
  for (double v : {1.0, 0.0, 1.0, -1.0, 0.0}) {
    g.host.set_var(kParkBrake, v);
    g.cycle_on();
    EXPECT_EQ(g.shown("park_brake_on_red"), v > 0) << v;
    EXPECT_EQ(g.shown("park_brake_white"), v == 0) << v;
  }
}

// Whatever the host hands over, every callback returns and every text stays
// inside its buffer (the sanitizer build checks the conversions).
TEST(EicasLowerStatus, HostileValuesStayDefined) {
  paneltest::expect_texts_bounded_at_hostile_values("eicas_lower", kAllTokens);
  Eicas g;
  // Far above the largest float, about 3.4e38, so callbacks working in single precision see
  // infinity and those in full precision see 1e300.
  for (std::uint32_t token : kAllTokens) g.host.set_var(token, 1e300);
  g.cycle_on();
  EXPECT_EQ(g.text("left_egt_readout"), "inf");  // beyond the float range
  EXPECT_EQ(g.text("cabin_temp_readout"), "inf C");
  EXPECT_EQ(g.value("right_egt_needle"), 1e300);  // needles keep full precision
  EXPECT_EQ(g.value("stab_trim_pointer", 1), 1e300);
  // Infinity counts as above 0 and above 4, so the red brake line and the white shutdown line both
  // show.
  EXPECT_TRUE(g.shown("park_brake_on_red"));
  EXPECT_TRUE(g.shown("l_eng_shutdown_white"));
  EXPECT_FALSE(g.shown("l_eng_shutdown_red"));
}

}  // namespace
