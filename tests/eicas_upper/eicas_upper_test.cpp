// Upper EICAS: the element chain as built, and the engine and status callbacks
// at the values where their rules turn ("display" blanking: tests/display).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "gauge_checks.h"
#include "gauge_fixture.h"

namespace {

using panelhost::ElementKind;

// Host tokens.
constexpr std::uint32_t kLeftN1 = 624;
// The engine tokens for N1, N2, fuel flow, ITT and fan lie 19 apart between left and right (624
// and 643, 631 and 650), while oil temperature and pressure lie 10 apart (561 and 571). Fuel does
// not follow either step, so a right-hand token can't be derived by one rule.
constexpr std::uint32_t kRightN1 = 643;
constexpr std::uint32_t kLeftN2 = 625;
constexpr std::uint32_t kRightN2 = 644;
constexpr std::uint32_t kLeftFuelFlow = 638;
constexpr std::uint32_t kRightFuelFlow = 657;
// Carried in degrees Rankine. The tests expect (input - 492) * 5 / 9 in Celsius, so 492 is the
// zero point and 2112 gives 1620 * 5 / 9 = 900.
constexpr std::uint32_t kLeftItt = 631;
constexpr std::uint32_t kRightItt = 650;
constexpr std::uint32_t kLeftOilTemp = 561;
constexpr std::uint32_t kRightOilTemp = 571;
constexpr std::uint32_t kLeftOilPress = 562;
constexpr std::uint32_t kRightOilPress = 572;
// The fan inputs are percentages, but the readout and needle work in fractions of one: 45 on the
// host is 0.45 on the gauge.
constexpr std::uint32_t kLeftFan = 626;
constexpr std::uint32_t kRightFan = 645;
constexpr std::uint32_t kGear = 332;
constexpr std::uint32_t kSlatsFlaps = 328;
// The sides run the other way round here: left is the higher number, 304, and right is 303. The
// low pressure pair below has left 376 and right 377, so swapping a pair by habit would feed the
// wrong side.
constexpr std::uint32_t kLeftFuelQty = 304;
constexpr std::uint32_t kRightFuelQty = 303;
constexpr std::uint32_t kRightFuelLoPress = 377;
constexpr std::uint32_t kLeftFuelLoPress = 376;
constexpr std::uint32_t kPassengerDoor = 868;

// The sweeps in FixedMessagesAlwaysShow and HostileValuesStayDefined write their values to exactly
// these tokens. The bare numbers at the end are not used by name in the single-value tests, so the
// sweeps are where they get exercised. A token left out of this list keeps its default value in
// both sweeps.
constexpr std::uint32_t kAllTokens[] = {kLeftN1,
                                        kRightN1,
                                        kLeftN2,
                                        kRightN2,
                                        kLeftFuelFlow,
                                        kRightFuelFlow,
                                        kLeftItt,
                                        kRightItt,
                                        kLeftOilTemp,
                                        kRightOilTemp,
                                        kLeftOilPress,
                                        kRightOilPress,
                                        kLeftFan,
                                        kRightFan,
                                        kGear,
                                        kSlatsFlaps,
                                        kLeftFuelQty,
                                        kRightFuelQty,
                                        kRightFuelLoPress,
                                        kLeftFuelLoPress,
                                        kPassengerDoor,
                                        334,
                                        331,
                                        323,
                                        900,
                                        378,
                                        893,
                                        892,
                                        891,
                                        740};

// Loads the gauge together with its own host. The tests build a new one for each table row, so no
// variable or element state carries over from one input to the next. Inputs have to be set before
// cycle_on(), because the checks read what that single cycle left behind.
struct Eicas : paneltest::LoadedGauge {
  Eicas() : LoadedGauge("eicas_upper") {}
  // Screens on, so that nothing but the callbacks decide what is hidden.
  void cycle_on() {
    host.set_named("display", 1);
    gauge->cycle();
  }
};

// The chain as the host sees it -------------------------------------------------

using paneltest::ChainEntry;

constexpr ElementKind N = ElementKind::Needle;
constexpr ElementKind S = ElementKind::String;
constexpr ElementKind I = ElementKind::Icon;

// A row gives name, kind, a number that is -1 for the strings, and position. The order is part of
// the expectation: rows that share a position overlap, and the later one is drawn over the
// earlier. That matters for the oil pressure pairs, where both can be visible at once:
// left_oil_press_readout comes after left_oil_press_low_readout at {10, 160}, so green ends up on
// top.
const ChainEntry kChain[] = {
    {"upper_background", ElementKind::StaticImage, 0x100, {0, 0}},
    {"upper_artwork", I, 0x1600, {0, 0}},
    {"left_n1_needle", N, 0x1100, {24, 29}},
    {"right_n1_needle", N, 0x1100, {66, 30}},
    {"left_itt_needle", N, 0x1100, {23, 71}},
    {"right_itt_needle", N, 0x1100, {65, 71}},
    {"left_n1_readout", S, -1, {20, 14}},
    {"right_n1_readout", S, -1, {62, 14}},
    {"left_itt_readout", S, -1, {21, 55}},
    {"right_itt_readout", S, -1, {64, 55}},
    {"left_n2_needle", N, 0x1100, {21, 113}},
    {"right_n2_needle", N, 0x1100, {65, 113}},
    {"left_n2_readout", S, -1, {19, 100}},
    {"right_n2_readout", S, -1, {61, 100}},
    {"left_fuel_flow_readout", S, -1, {5, 139}},
    {"left_oil_temp_readout", S, -1, {10, 149}},
    {"left_oil_press_low_readout", S, -1, {10, 160}},
    {"left_oil_press_readout", S, -1, {10, 160}},
    {"left_fan_readout", S, -1, {28, 180}},
    {"left_fan_needle", N, 0x1200, {32, 193}},
    {"right_fuel_flow_readout", S, -1, {64, 139}},
    {"right_oil_temp_readout", S, -1, {70, 149}},
    {"right_oil_press_low_readout", S, -1, {71, 160}},
    {"right_oil_press_readout", S, -1, {71, 160}},
    {"right_fan_readout", S, -1, {73, 180}},
    {"right_fan_needle", N, 0x1200, {77, 193}},
    {"gear_icon", I, 0x1300, {92, 133}},
    {"slats_flaps_icon", I, 0x1400, {94, 160}},
    {"left_fuel_qty_readout", S, -1, {94, 185}},
    {"right_fuel_qty_readout", S, -1, {135, 185}},
    {"total_fuel_readout", S, -1, {136, 195}},
    {"l_eng_oil_press_red", S, -1, {90, 19}},
    {"l_eng_oil_press_yellow", S, -1, {90, 19}},
    {"r_eng_oil_press_red", S, -1, {90, 27}},
    {"r_eng_oil_press_yellow", S, -1, {90, 27}},
    {"ob_brake_press_message", S, -1, {90, 35}},
    {"service_door_message", S, -1, {90, 43}},
    {"r_fuel_lo_press_yellow", S, -1, {90, 51}},
    {"r_fuel_lo_press_red", S, -1, {90, 51}},
    {"l_fuel_lo_press_red", S, -1, {90, 59}},
    {"l_fuel_lo_press_yellow", S, -1, {90, 59}},
    {"r_fuel_pump_message", S, -1, {90, 67}},
    {"l_fuel_pump_message", S, -1, {90, 75}},
    {"slats_flaps_readout", S, -1, {156, 147}},
    {"passenger_door_red", S, -1, {90, 11}},
    {"passenger_door_yellow", S, -1, {90, 11}},
    {"upper_display_overlay", I, 0x1800, {0, 0}},
};

TEST(EicasUpperChain, ElementsInDrawOrder) {
  Eicas g;
  // A fatal failure inside the helper returns from the helper alone, so the macro is what ends
  // this test when the chain doesn't match.
  ASSERT_NO_FATAL_FAILURE(paneltest::expect_chain(*g.gauge, kChain));
  // The name used to load the gauge, eicas_upper, is not the one it reports: the header says
  // TARVELO and the module TARVELO.gau.
  EXPECT_STREQ(g.gauge->header().gauge_name, "TARVELO");
  EXPECT_EQ(g.gauge->module().name(), "TARVELO.gau");
  EXPECT_EQ(g.gauge->width(), 168);
  EXPECT_EQ(g.gauge->height(), 220);
}

using paneltest::StringLook;

// Colours have red in the low byte, so 0x0000FF is red and 0x00FFFF yellow. The token is filled in
// for N1, N2 and fuel flow, and is 0 for the other strings, including those whose value is
// converted or summed first. Box widths depend on the positions in kChain: left_n1_readout starts
// at x = 20 and is 150 wide, which makes 170. Moving a string sideways there means changing its
// width here by the same amount.
const StringLook kStrings[] = {
    {"left_n1_readout", {150, 14}, 0x00FF00, 0x80FFFF, kLeftN1, "Arial"},
    {"right_n1_readout", {108, 14}, 0x00FF00, 0x4080FF, kRightN1, "Arial"},
    {"left_itt_readout", {149, 14}, 0x00FF00, 0x80FFFF, 0, "Arial"},
    {"right_itt_readout", {106, 14}, 0x00FF00, 0x4080FF, 0, "Arial"},
    {"left_n2_readout", {151, 14}, 0x00FF00, 0x80FFFF, kLeftN2, "Arial"},
    {"right_n2_readout", {109, 14}, 0x00FF00, 0x4080FF, kRightN2, "Arial"},
    {"left_fuel_flow_readout", {165, 14}, 0x00FF00, 0x80FFFF, kLeftFuelFlow, "Arial"},
    {"left_oil_temp_readout", {160, 14}, 0x00FF00, 0x80FFFF, 0, "Arial"},
    {"left_oil_press_low_readout", {160, 14}, 0x0000FF, 0x80FFFF, 0, "Arial"},
    {"left_oil_press_readout", {160, 14}, 0x00FF00, 0x0080FF, 0, "Arial"},
    {"left_fan_readout", {142, 14}, 0x00FF00, 0x80FFFF, 0, "Arial"},
    {"right_fuel_flow_readout", {106, 14}, 0x00FF00, 0x80FFFF, kRightFuelFlow, "Arial"},
    {"right_oil_temp_readout", {100, 14}, 0x00FF00, 0x80FFFF, 0, "Arial"},
    {"right_oil_press_low_readout", {99, 14}, 0x0000FF, 0x80FFFF, 0, "Arial"},
    {"right_oil_press_readout", {99, 14}, 0x00FF00, 0x0080FF, 0, "Arial"},
    {"right_fan_readout", {97, 14}, 0x00FF00, 0x80FFFF, 0, "Arial"},
    {"left_fuel_qty_readout", {76, 14}, 0x00FF00, 0x00FFFF, 0, "Arial"},
    {"right_fuel_qty_readout", {35, 14}, 0x00FF00, 0x4080FF, 0, "Arial"},
    {"total_fuel_readout", {34, 14}, 0x00FF00, 0x4080FF, 0, "Arial"},
    {"l_eng_oil_press_red", {80, 12}, 0x0000FF, 0x80FFFF, 0, "Arial Narrow"},
    {"l_eng_oil_press_yellow", {80, 12}, 0x00FFFF, 0x0080FF, 0, "Arial Narrow"},
    {"r_eng_oil_press_red", {80, 12}, 0x0000FF, 0x80FFFF, 0, "Arial Narrow"},
    {"r_eng_oil_press_yellow", {80, 12}, 0x00FFFF, 0x4080FF, 0, "Arial Narrow"},
    {"ob_brake_press_message", {80, 12}, 0x00FFFF, 0x80FFFF, 0, "Arial Narrow"},
    {"service_door_message", {80, 12}, 0x00FFFF, 0x80FFFF, 0, "Arial Narrow"},
    {"r_fuel_lo_press_yellow", {80, 12}, 0x00FFFF, 0x80FFFF, 0, "Arial Narrow"},
    {"r_fuel_lo_press_red", {80, 12}, 0x0000FF, 0x4080FF, 0, "Arial Narrow"},
    {"l_fuel_lo_press_red", {80, 12}, 0x0000FF, 0x80FFFF, 0, "Arial Narrow"},
    {"l_fuel_lo_press_yellow", {80, 12}, 0x00FFFF, 0x4080FF, 0, "Arial Narrow"},
    {"r_fuel_pump_message", {80, 12}, 0x00FFFF, 0x0080FF, 0, "Arial Narrow"},
    {"l_fuel_pump_message", {80, 12}, 0x00FFFF, 0x4080FF, 0, "Arial Narrow"},
    {"slats_flaps_readout", {14, 12}, 0x00FF00, 0x80FFFF, 0, "Arial"},
    {"passenger_door_red", {80, 12}, 0x0000FF, 0x4080FF, 0, "Arial Narrow"},
    {"passenger_door_yellow", {80, 12}, 0x00FFFF, 0x80FFFF, 0, "Arial Narrow"},
};

TEST(EicasUpperChain, StringRecords) {
  Eicas g;
  paneltest::expect_string_records(g, kStrings, 170);  // every box ends at x = 170
}

// Needles point at the calibration pixels for their values; check the ends.
TEST(EicasUpperChain, NeedleCalibration) {
  // The last column pairs a pixel with the value that should make the needle point at it. Those
  // values are in gauge units after conversion, not host units: ITT runs from 0 to 900 Celsius and
  // the fan from 0 to 0.9. The ITT and fan rows carry token 0, since their needles don't show the
  // raw variable.
  const paneltest::NeedleLook rows[] = {
      {"left_n1_needle", kLeftN1, {1, 5}, {{{43, 30}, 0}, {{5, 24}, 90}, {{10, 16}, 114}}},
      {"right_n1_needle", kRightN1, {1, 5}, {{{86, 29}, 0}, {{48, 26}, 90}, {{53, 16}, 114}}},
      {"left_itt_needle", 0, {1, 5}, {{{42, 72}, 0}, {{7, 63}, 900}}},
      {"right_itt_needle", 0, {1, 5}, {{{86, 73}, 0}, {{49, 64}, 900}}},
      {"left_n2_needle", kLeftN2, {1, 5}, {{{41, 116}, 0}, {{5, 107}, 90}, {{11, 100}, 110}}},
      {"right_n2_needle", kRightN2, {1, 5}, {{{86, 116}, 0}, {{48, 110}, 90}, {{54, 102}, 110}}},
      {"left_fan_needle", 0, {2, 3}, {{{24, 208}, 0}, {{14, 195}, 0.3}, {{18, 178}, 0.9}}},
      {"right_fan_needle", 0, {1, 3}, {{{70, 208}, 0}, {{60, 195}, 0.3}, {{64, 178}, 0.9}}},
  };
  Eicas g;
  ASSERT_NO_FATAL_FAILURE(paneltest::expect_needles(g, rows));
}

// Engine half ------------------------------------------------------------------------

using TextCase = paneltest::ReadoutCase;

// Each row feeds one token and checks the text and the stored value of one element. Padding
// belongs to the single readout, not to the quantity: right N1 shows 5 as \" 5.0\", four
// characters wide, while right N2 shows 0 as \"0.0\" without padding.
TEST(EicasUpperEngine, Readouts) {
  // Several inputs are picked because float and double print differently. As a float 85.05 is
  // about 85.050003 and prints 85.1, while the double lies just under 85.05 and would print 85.0.
  // For the fan, 0.45 as a float is about 0.44999999 and prints 0.4, where the double would print
  // 0.5. 97.25 is exact in both, and the tie goes to the even digit, 97.2.
  const TextCase cases[] = {
      // single precision decides the last digit
      {kLeftN1, 85.05, "left_n1_readout", "85.1", static_cast<double>(85.05f)},
      {kRightN1, 5, "right_n1_readout", " 5.0", 5},
      {kLeftN2, 97.25, "left_n2_readout", "97.2", 97.25},
      {kRightN2, 0, "right_n2_readout", "0.0", 0},
      {kLeftFuelFlow, 850, "left_fuel_flow_readout", " 850", 850},
      {kRightFuelFlow, 1234.4, "right_fuel_flow_readout", "1234", static_cast<double>(1234.4f)},
      // ITT floored at 0; 1302 R is 450 C
      {kLeftItt, 492, "left_itt_readout", "0", 0},
      {kLeftItt, 400, "left_itt_readout", "0", 0},
      {kRightItt, 400, "right_itt_readout", "0", 0},
      {kRightItt, 1302, "right_itt_readout", "450", 450},
      // the left oil temperature is floored and padded, the right one is neither
      {kLeftOilTemp, 400, "left_oil_temp_readout", "  0", 0},
      {kLeftOilTemp, 672, "left_oil_temp_readout", "100", 100},
      {kRightOilTemp, 400, "right_oil_temp_readout", "-51",
       static_cast<double>(static_cast<float>((400.0 - 492) * 5 / 9))},
      {kRightOilTemp, 672, "right_oil_temp_readout", "100", 100},
      // FAN: the readout rounds 0.45 to single precision first
      {kLeftFan, 45, "left_fan_readout", "0.4", static_cast<double>(0.45f)},
      {kRightFan, 95, "right_fan_readout", "0.9", static_cast<double>(0.95f)},
  };
  paneltest::expect_readouts("eicas_upper", cases);
}

// Needles take the double without the rounding to float that the readouts have, so 85.05 must come
// back exactly. ITT is floored at 0 as in the readout: 400 would be about -51 and gives 0. N2 has
// no such floor, and -3 passes through. The text column is empty because needles have none and the
// loop doesn't look at it.
TEST(EicasUpperEngine, NeedleValues) {
  const TextCase cases[] = {
      {kLeftN1, 85.05, "left_n1_needle", "", 85.05},
      {kRightN1, 120, "right_n1_needle", "", 120},  // no upper limit
      {kLeftN2, -3, "left_n2_needle", "", -3},
      {kRightN2, 110, "right_n2_needle", "", 110},
      {kLeftItt, 1302, "left_itt_needle", "", 450},
      {kLeftItt, 492, "left_itt_needle", "", 0},
      {kRightItt, 400, "right_itt_needle", "", 0},
      {kRightItt, 2112, "right_itt_needle", "", 900},
      {kLeftFan, 45, "left_fan_needle", "", 0.45},  // full precision
      {kRightFan, 30, "right_fan_needle", "", 0.3},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(std::string(c.element) + " at " + std::to_string(c.input));
    Eicas g;
    g.host.set_var(c.token, c.input);
    g.cycle_on();
    EXPECT_EQ(g.value(c.element), c.value);
  }
}

// The oil pressure pairs and their message lines share one p in psi.
TEST(EicasUpperEngine, OilPressurePairs) {
  // The three text columns differ in padding: the left red readout is three characters wide, the
  // left green one two, and both right readouts are unpadded. At 0 psi that gives \"  0\", \" 0\"
  // and \"0\".
  struct Case {
    double input;  // pounds per square foot
    bool red, green;
    const char* left_red;
    const char* left_green;
    const char* right_text;
  };
  // Inputs are psi times 144: 2736 / 144 = 19 and 2822.4 / 144 = 19.6. The middle row pins the
  // overlap, where the value is still under 20 but already prints as 20, and both readouts of a
  // pair are visible.
  const Case cases[] = {
      {2736, true, false, " 19", "19", "19"},   // 19 psi
      {2822.4, true, true, " 20", "20", "20"},  // 19.6 psi: both, green drawn last
      {2880, false, true, " 20", "20", "20"},   // 20 psi
      {0, true, false, "  0", " 0", "0"},      {14400, false, true, "100", "100", "100"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Eicas g;
    g.host.set_var(kLeftOilPress, c.input);
    g.host.set_var(kRightOilPress, c.input);
    g.cycle_on();
    EXPECT_EQ(!g.hidden("left_oil_press_low_readout"), c.red);
    EXPECT_EQ(!g.hidden("left_oil_press_readout"), c.green);
    EXPECT_EQ(!g.hidden("right_oil_press_low_readout"), c.red);
    EXPECT_EQ(!g.hidden("right_oil_press_readout"), c.green);
    // Texts are compared whether or not the element is visible, so a hidden readout must still
    // have been formatted from the current pressure.
    EXPECT_EQ(g.text("left_oil_press_low_readout"), c.left_red);
    EXPECT_EQ(g.text("left_oil_press_readout"), c.left_green);
    EXPECT_EQ(g.text("right_oil_press_low_readout"), c.right_text);
    EXPECT_EQ(g.text("right_oil_press_readout"), c.right_text);
    // Divide in double, then round once to float, in the same order the gauge is expected to use.
    // 19.6 has no exact float, so comparing with the plain double quotient would fail in that row.
    const double p = static_cast<double>(static_cast<float>(c.input / 144));
    EXPECT_EQ(g.value("left_oil_press_readout"), p);
    EXPECT_EQ(g.value("right_oil_press_low_readout"), p);

    // The message lines follow the readouts on their side: the red line is visible together with
    // the red readout, and the yellow line together with the green one. At 19.6 psi both lines are
    // therefore showing, again at one shared position.
    EXPECT_EQ(!g.hidden("l_eng_oil_press_red"), c.red);
    EXPECT_EQ(!g.hidden("l_eng_oil_press_yellow"), c.green);
    EXPECT_EQ(!g.hidden("r_eng_oil_press_red"), c.red);
    EXPECT_EQ(!g.hidden("r_eng_oil_press_yellow"), c.green);
    EXPECT_EQ(g.text("l_eng_oil_press_yellow"), "L ENG OIL PRESS");
    EXPECT_EQ(g.text("r_eng_oil_press_red"), "R ENG OIL PRESS");
    // A message line carries fixed text and no reading, so its value stays 0 even while the
    // pressure changes.
    EXPECT_EQ(g.value("l_eng_oil_press_red"), 0.0);
  }
}

// Only the left side moves: the right pair stays on its own entry.
TEST(EicasUpperEngine, OilPressureSidesAreIndependent) {
  Eicas g;
  g.host.set_var(kLeftOilPress, 0);
  // 7200 / 144 is 50 psi, where the green readout stands alone, while the left side at 0 psi shows
  // red alone. A callback that read the other side's token would flip at least one of the four
  // checks.
  g.host.set_var(kRightOilPress, 7200);
  g.cycle_on();
  EXPECT_FALSE(g.hidden("l_eng_oil_press_red"));
  EXPECT_TRUE(g.hidden("l_eng_oil_press_yellow"));
  EXPECT_TRUE(g.hidden("r_eng_oil_press_red"));
  EXPECT_FALSE(g.hidden("r_eng_oil_press_yellow"));
  EXPECT_EQ(g.text("right_oil_press_readout"), "50");
}

// Status column -----------------------------------------------------------------------

TEST(EicasUpperStatus, GearFrames) {
  // Inputs strictly between 0 and 16383 select frame 1, the gear in transit, so 0.5 and 16382 give
  // the same frame. Exactly 16383 gives 2. Values outside that range are handed on unchanged, as
  // -4 and 20000 show, and are not clamped to a frame.
  const std::pair<double, double> cases[] = {
      {0, 0}, {1, 1}, {0.5, 1}, {16382, 1}, {16383, 2}, {-4, -4}, {20000, 20000},
  };
  for (auto [input, frame] : cases) {
    SCOPED_TRACE(input);
    Eicas g;
    g.host.set_var(kGear, input);
    g.cycle_on();
    EXPECT_EQ(g.value("gear_icon"), frame);
  }
}

// The bar tests the position, the digit its running value: they part inside
// (4096, 4097), (8192, 8193) and (12288, 12289).
TEST(EicasUpperStatus, SlatsFlapsBarAndDigit) {
  struct Case {
    double input;
    double bar;
    const char* digit;
  };
  // The bar steps up as soon as the input exceeds 4096, so 4096.5 already gives 2. The digit keeps
  // 1 there and first reads 2 at 4097. 4096.0001 shows that the bar compares the double: floats
  // near 4096 are about 0.0005 apart, so a rounded input would be 4096 and the bar would stay at
  // 1. Negative input passes through both, as -3 does.
  const Case cases[] = {
      {0, 0, "0"},      {1, 1, "1"},         {4096, 1, "1"},
      {4096.5, 2, "1"}, {4096.0001, 2, "1"},  // the digit sees 4096 after rounding
      {4097, 2, "2"},   {8192, 2, "2"},      {8192.5, 3, "2"},
      {8193, 3, "3"},   {12288, 3, "3"},     {12288.5, 4, "3"},
      {12289, 4, "4"},  {16383, 4, "4"},     {-3, -3, "-3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    Eicas g;
    g.host.set_var(kSlatsFlaps, c.input);
    g.cycle_on();
    EXPECT_EQ(g.value("slats_flaps_icon"), c.bar);
    EXPECT_EQ(g.text("slats_flaps_readout"), c.digit);
    // The element's value is the digit itself, not the flap position, so it can be read back from
    // the expected text.
    EXPECT_EQ(g.value("slats_flaps_readout"), std::stod(c.digit));
  }
}

TEST(EicasUpperStatus, FuelQuantities) {
  struct Case {
    double left, right;
    const char* left_text;
    const char* right_text;
    const char* total_text;
  };
  // 2500.4 twice is 5000.8 and prints 5001, where adding the printed sides would give 5000.
  // 16777217 is 2^24 + 1, the first whole number a float can't hold, so the left side shows
  // 16777216. The exact sum 16777218 does fit a float; adding the sides after rounding them would
  // lose it.
  const Case cases[] = {
      {2500.4, 2500.4, "2500", "2500", "5001"},  // summed before rounding
      {0, 0, "0", "0", "0"},
      // each side rounds on its own; the total rounds the exact sum
      {16777217, 1, "16777216", "1", "16777218"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.left);
    Eicas g;
    g.host.set_var(kLeftFuelQty, c.left);
    g.host.set_var(kRightFuelQty, c.right);
    g.cycle_on();
    EXPECT_EQ(g.text("left_fuel_qty_readout"), c.left_text);
    EXPECT_EQ(g.text("right_fuel_qty_readout"), c.right_text);
    EXPECT_EQ(g.text("total_fuel_readout"), c.total_text);
    // The sum is formed in double and rounded once, which keeps this equality exact for the large
    // row too.
    EXPECT_EQ(g.value("total_fuel_readout"),
              static_cast<double>(static_cast<float>(c.left + c.right)));
  }
}

// Yellow at exactly 0, red at exactly 1, blank for anything else.
TEST(EicasUpperStatus, TwoStateMessageLines) {
  struct Line {
    std::uint32_t token;
    const char* yellow;
    const char* red;
    const char* text;
  };
  // The two colours of a line read the same token and share one text, so a row needs a single
  // token for both elements.
  const Line lines[] = {
      {kPassengerDoor, "passenger_door_yellow", "passenger_door_red", "PASSENGER DOOR"},
      {kRightFuelLoPress, "r_fuel_lo_press_yellow", "r_fuel_lo_press_red", "R FUEL LO PRESS"},
      {kLeftFuelLoPress, "l_fuel_lo_press_yellow", "l_fuel_lo_press_red", "L FUEL LO PRESS"},
  };
  // The comparison is exact equality, not a threshold: 0.5 and 2 leave both colours hidden. NaN
  // equals neither 0 nor 1, so it blanks the line as well.
  const std::tuple<double, bool, bool> states[] = {
      {0, true, false},  {1, false, true},   {0.5, false, false},
      {2, false, false}, {-1, false, false}, {std::nan(""), false, false},
  };
  for (const Line& line : lines) {
    for (auto [input, yellow, red] : states) {
      SCOPED_TRACE(std::string(line.text) + " at " + std::to_string(input));
      Eicas g;
      g.host.set_var(line.token, input);
      g.cycle_on();
      EXPECT_EQ(!g.hidden(line.yellow), yellow);
      EXPECT_EQ(!g.hidden(line.red), red);
      // Text and value are checked in the blank states too: hiding a line must not clear its text.
      EXPECT_EQ(g.text(line.yellow), line.text);
      EXPECT_EQ(g.text(line.red), line.text);
      EXPECT_EQ(g.value(line.red), 0.0);
    }
  }
}

TEST(EicasUpperStatus, FixedMessagesAlwaysShow) {
  const std::pair<const char*, const char*> messages[] = {
      {"ob_brake_press_message", "OB BRAKE PRESS"},
      {"service_door_message", "SERVICE DOOR"},
      {"r_fuel_pump_message", "R FUEL PUMP"},
      {"l_fuel_pump_message", "L FUEL PUMP"},
  };
  Eicas g;
  // 1 is the input that turns the two-state lines red and hides their yellow text. With it on the
  // whole list, the four messages below still have to be visible, so none of them may depend on
  // one of these tokens being 0.
  for (std::uint32_t token : kAllTokens) g.host.set_var(token, 1);
  g.cycle_on();
  for (auto [name, text] : messages) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(g.hidden(name));
    EXPECT_TRUE(g.bright(name));
    EXPECT_EQ(g.text(name), text);
    EXPECT_EQ(g.value(name), 0.0);
  }
}

// Whatever the host hands over, every callback returns and every text stays
// inside its buffer (the sanitizer build checks the conversions).
TEST(EicasUpperStatus, HostileValuesStayDefined) {
  // The helper takes the module name and the token list and covers text lengths. The gauge built
  // below it adds exact results for one extreme value, set on the whole list before a single
  // cycle.
  paneltest::expect_texts_bounded_at_hostile_values("eicas_upper", kAllTokens);
  Eicas g;
  for (std::uint32_t token : kAllTokens) g.host.set_var(token, 1e300);
  g.cycle_on();
  // 1e300 is far above the largest float, about 3.4e38, so the rounding step yields infinity. The
  // text keeps the four-character width of the N1 readout, which puts one space in front.
  EXPECT_EQ(g.text("left_n1_readout"), " inf");  // beyond the float range
  EXPECT_EQ(g.value("left_n1_needle"), 1e300);   // needles keep full precision
  EXPECT_EQ(g.value("gear_icon"), 1e300);        // passed through
  // Unlike the gear icon, the bar has a top step with no upper end: anything above 12288 gives 4,
  // so a huge input doesn't pass through.
  EXPECT_EQ(g.value("slats_flaps_icon"), 4);
}

}  // namespace
