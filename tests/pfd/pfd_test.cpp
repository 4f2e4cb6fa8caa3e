// Primary flight display: the element chain as built ("display" blanking:
// tests/display), and the callbacks of the attitude, tapes, heading arc and annunciations at
// the values where their rules turn.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "gauge_checks.h"
#include "gauge_fixture.h"

namespace {

using panelhost::ElementKind;

// Host tokens.
constexpr std::uint32_t kAirspeed = 61;
constexpr std::uint32_t kAltitude = 74;
constexpr std::uint32_t kCourse = 854;
constexpr std::uint32_t kHeading = 81;
constexpr std::uint32_t kAltitudeTargets = 108;
// The flag tokens 108, 115 and 117 decide whether a target readout shows; the numbers they show
// come from 109, 120, 116 and 118. TargetReadouts sets flag and number separately for that reason.
constexpr std::uint32_t kSpeedFlag = 115;
constexpr std::uint32_t kMachFlag = 117;
constexpr std::uint32_t kVdevValid = 44;
constexpr std::uint32_t kSelectedHeading = 107;
constexpr std::uint32_t kHdgMode = 106;
constexpr std::uint32_t kCrsMode = 105;
constexpr std::uint32_t kAutopilot = 103;
constexpr std::uint32_t kAutothrottle = 123;
constexpr std::uint32_t kVerticalSpeed = 65;
constexpr std::uint32_t kAltitudeMetres = 829;
// Counted in 1/256 of a metre, unlike kAltitudeMetres: 500 * 256 stands for 500 m in
// HeightAboveGround.
constexpr std::uint32_t kGroundElevation = 2;
constexpr std::uint32_t kBank = 80;
constexpr std::uint32_t kFdPitch = 793;
constexpr std::uint32_t kPitch = 78;
constexpr std::uint32_t kFdOn = 792;
constexpr std::uint32_t kFdBank = 794;
constexpr std::uint32_t kNavSource = 848;
constexpr std::uint32_t kLateralDev = 40;
constexpr std::uint32_t kVerticalDev = 41;
constexpr std::uint32_t kBearing = 59;
constexpr std::uint32_t kDistance = 35;
constexpr std::uint32_t kSelectedAltitude = 109;
constexpr std::uint32_t kSelectedSpeed = 116;
constexpr std::uint32_t kSelectedMach = 118;
constexpr std::uint32_t kBaro = 76;
constexpr std::uint32_t kAltitudeHoldLower = 120;

// The named tokens above, then four that have no name because no other test sets them: 104, 112,
// 556 and 740 are looked up by the table refresh. PfdHostile feeds extreme values to this list, so
// a token added above belongs here too.
constexpr std::uint32_t kAllTokens[] = {kAirspeed,
                                        kAltitude,
                                        kCourse,
                                        kHeading,
                                        kAltitudeTargets,
                                        kSpeedFlag,
                                        kMachFlag,
                                        kVdevValid,
                                        kSelectedHeading,
                                        kHdgMode,
                                        kCrsMode,
                                        kAutopilot,
                                        kAutothrottle,
                                        kVerticalSpeed,
                                        kAltitudeMetres,
                                        kGroundElevation,
                                        kBank,
                                        kFdPitch,
                                        kPitch,
                                        kFdOn,
                                        kFdBank,
                                        kNavSource,
                                        kLateralDev,
                                        kVerticalDev,
                                        kBearing,
                                        kDistance,
                                        kSelectedAltitude,
                                        kSelectedSpeed,
                                        kSelectedMach,
                                        kBaro,
                                        kAltitudeHoldLower,
                                        104,
                                        112,
                                        556,
                                        740};

// Rounds to float and widens again. A gauge value that has passed through a float differs from the
// double literal in its last digits (29.92 is not exact in either type), and the tests compare
// with EXPECT_EQ, so the expected value must take the same path.
double single(double v) { return static_cast<double>(static_cast<float>(v)); }

// The loaded gauge and its simulated host. Most tests make a new one inside their loop, so that no
// value or hidden state is carried from one case to the next; the tests that check a change keep
// one instance and cycle it again.
struct Pfd : paneltest::LoadedGauge {
  Pfd() : LoadedGauge("pfd") {}
  // Screen on, so that nothing but the callbacks decide what is hidden.
  void cycle_on() {
    host.set_named("display", 1);
    gauge->cycle();
  }
  // Views a named element as its full record type. The cast relies on the header being the first
  // member of T and on T matching the element's kind; nothing here checks that, so take the type
  // from the kind listed in kChain.
  template <typename T>
  const T& record(const std::string& name) const {
    return *reinterpret_cast<const T*>(element(name).header);
  }
};

// The chain as the host sees it -------------------------------------------------

using paneltest::ChainEntry;

// Short forms for the kinds that recur in kChain, to keep its rows on one line. StaticImage and
// Slider occur once and are written out.
constexpr ElementKind N = ElementKind::Needle;
constexpr ElementKind S = ElementKind::String;
constexpr ElementKind I = ElementKind::Icon;
constexpr ElementKind M = ElementKind::MovingImage;
constexpr ElementKind P = ElementKind::Sprite;

// Expected chain, first drawn first, so moving a row changes what covers what: the scale overlay
// lies under the tapes, and display_off_cover comes last to lie over everything. Strings have no
// bitmap and carry -1 as their id. The other ids are those whose bitmap sizes PfdArtwork checks.
const ChainEntry kChain[] = {
    {"pfd_background", ElementKind::StaticImage, 0x100, {0, 0}},
    {"scale_overlay", I, 0x3500, {239, 0}},
    {"attitude_sphere", P, 0x3600, {0, 0}},
    {"compass_rose", P, 0x1200, {0, 0}},
    {"bank_pointer", N, 0x1400, {153, 137}},
    {"speed_tape", M, 0x3000, {7, 47}},
    {"altitude_hundreds_strip", M, 0x1600, {267, 47}},
    {"course_arrow", P, 0x3200, {0, 0}},
    {"lateral_deviation_bar", P, 0x1800, {0, 0}},
    {"altitude_ten_thousands_drum", M, 0x2000, {244, 116}},
    {"altitude_thousands_drum", M, 0x2200, {256, 116}},
    {"selected_altitude_readout", S, -1, {254, 1}},
    {"selected_speed_readout", S, -1, {8, 24}},
    {"selected_mach_readout", S, -1, {8, 24}},
    {"baro_setting_readout", S, -1, {252, 230}},
    {"vertical_deviation_diamond", ElementKind::Slider, 0x2400, {247, 124}},
    {"heading_bug", P, 0x2800, {0, 0}},
    {"gps_source_label", S, -1, {160, 24}},
    {"nav_source_label", S, -1, {160, 4}},
    {"heading_mode_label", S, -1, {62, 4}},
    {"course_mode_label", S, -1, {62, 24}},
    {"autopilot_label", S, -1, {200, 4}},
    {"autothrottle_label", S, -1, {200, 24}},
    {"course_readout", S, -1, {8, 235}},
    {"distance_readout", S, -1, {8, 254}},
    {"heading_readout", S, -1, {252, 250}},
    {"altitude_hold_lower_readout", S, -1, {254, 24}},
    {"vertical_speed_needle", N, 0x2600, {311, 331}},
    {"vertical_speed_readout", S, -1, {295, 322}},
    {"bearing_pointer", P, 0x3400, {0, 0}},
    {"height_above_ground_readout", S, -1, {193, 232}},
    {"fd_pitch_bar", M, 0x4200, {96, 79}},
    {"fd_roll_bar", M, 0x4000, {96, 79}},
    {"display_off_cover", I, 0x3800, {0, 0}},
};

TEST(PfdChain, ElementsInDrawOrder) {
  Pfd g;
  // A fatal failure inside a helper function returns from the helper alone. The wrapper ends this
  // test as well, so the checks below do not run on a chain already known to be wrong.
  ASSERT_NO_FATAL_FAILURE(paneltest::expect_chain(*g.gauge, kChain));
  EXPECT_STREQ(g.gauge->header().gauge_name, "TARVELO");
  EXPECT_EQ(g.gauge->module().name(), "TARVELO.gau");
  EXPECT_EQ(g.gauge->width(), 331);
  EXPECT_EQ(g.gauge->height(), 396);
  // No clickable area: a parent, closed at once.
  const MOUSERECT* r = g.gauge->header().mouse_rects;
  // The list is read up to its end marker, so the order of these three entries matters as much as
  // their types.
  EXPECT_EQ(r[0].type, static_cast<std::uint32_t>(MOUSE_RECT_PARENT));
  EXPECT_EQ(r[1].type, static_cast<std::uint32_t>(MOUSE_RECT_END_PARENT));
  EXPECT_EQ(r[2].type, static_cast<std::uint32_t>(MOUSE_RECT_EOL));
  // A point well inside the 331 by 396 face, to show that the empty parent takes no click.
  EXPECT_FALSE(g.gauge->click(150, 130, panelhost::Click::Left));
}

using paneltest::StringLook;  // all in Arial

// The first number of each size is a width that adds up with the x position in kChain: 254 + 79 =
// 333, 8 + 325 = 333, 295 + 38 = 333. Move a string and its width has to change with it. A last
// column of 0 means the record names no source; those strings work from variables in the refreshed
// table (see PfdTable).
const StringLook kStrings[] = {
    {"selected_altitude_readout", {79, 26}, 0xFFFFFF, 0x80FFFF, kSelectedAltitude},
    {"selected_speed_readout", {325, 24}, 0xFFFFFF, 0x80FFFF, kSelectedSpeed},
    {"selected_mach_readout", {325, 24}, 0xFFFFFF, 0x4080FF, kSelectedMach},
    {"baro_setting_readout", {81, 24}, 0xFFFFFF, 0x00FFFF, kBaro},
    {"gps_source_label", {173, 22}, 0xFFFFFF, 0x80FFFF, 0},
    {"nav_source_label", {173, 22}, 0xFFFFFF, 0x80FFFF, 0},
    {"heading_mode_label", {271, 22}, 0xFFFFFF, 0x80FFFF, 0},
    {"course_mode_label", {271, 22}, 0xFFFFFF, 0x80FFFF, 0},
    {"autopilot_label", {133, 22}, 0xFFFFFF, 0x80FFFF, 0},
    {"autothrottle_label", {133, 22}, 0xFFFFFF, 0x80FFFF, 0},
    {"course_readout", {325, 22}, 0xFFFFFF, 0x00FFFF, kCourse},
    {"distance_readout", {325, 22}, 0xFFFFFF, 0x00FFFF, kDistance},
    {"heading_readout", {81, 22}, 0xFFFFFF, 0x00FFFF, kSelectedHeading},
    {"altitude_hold_lower_readout", {79, 24}, 0xFFFFFF, 0x80FFFF, kAltitudeHoldLower},
    {"vertical_speed_readout", {38, 22}, 0x00FF00, 0x00FFFF, 0},
    {"height_above_ground_readout", {140, 26}, 0xFF00FF, 0x00FFFF, 0},
};

TEST(PfdChain, StringRecords) {
  Pfd g;
  // Every box ends at the display's right edge, x = 333.
  paneltest::expect_string_records(g, kStrings, 333);
}

TEST(PfdChain, SpriteRecords) {
  struct Row {
    const char* name;
    PIXPOINT centre;
    std::uint32_t x_token;
    double x_scale;
    std::uint32_t y_token;
    double y_scale;
    std::uint32_t rotation_token;
    double rotation_scale;
    // Kept as float because the comparison is exact: 0.65f and the double 0.65 are different
    // numbers.
    float texture_scale;
  };
  // A token of 0 means the record has no source for that axis. course_arrow, lateral_deviation_bar
  // and heading_bug still have a rotation scale of -1 beside token 0, because their angle is
  // computed by a callback (RelativeAngles) and then scaled by the record. The compass rose turns
  // with +1, the others with -1.
  const Row rows[] = {
      {"attitude_sphere", {153, 137}, 0, 0.0, kPitch, 2.675, kBank, -1.0, 0.65f},
      {"compass_rose", {153, 345}, 0, 0.0, 0, 0.0, kHeading, 1.0, 1.0f},
      {"course_arrow", {153, 345}, 0, 0.0, 0, 0.0, 0, -1.0, 1.0f},
      {"lateral_deviation_bar", {153, 345}, kLateralDev, -0.338582677165354, 0, 0.0, 0, -1.0, 1.0f},
      {"heading_bug", {153, 345}, 0, 0.0, 0, 0.0, 0, -1.0, 1.0f},
      {"bearing_pointer", {153, 345}, 0, 0.0, 0, 0.0, kBearing, -1.0, 1.0f},
  };
  Pfd g;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto& s = g.record<ELEMENT_SPRITE>(row.name);
    EXPECT_EQ(s.header.offset.x, row.centre.x);
    EXPECT_EQ(s.header.offset.y, row.centre.y);
    EXPECT_EQ(s.source_x.token, row.x_token);
    EXPECT_EQ(s.scale_x, row.x_scale);
    EXPECT_EQ(s.source_y.token, row.y_token);
    EXPECT_EQ(s.scale_y, row.y_scale);
    EXPECT_EQ(s.source_rotation.token, row.rotation_token);
    EXPECT_EQ(s.rotation_scale, row.rotation_scale);
    EXPECT_EQ(s.texture_scale_x, row.texture_scale);
    EXPECT_EQ(s.texture_scale_y, row.texture_scale);
  }
  // -43/127 and 86/127 to fifteen significant digits.
  EXPECT_NEAR(g.record<ELEMENT_SPRITE>("lateral_deviation_bar").scale_x * 127, -43.0, 1e-12);
  // The diamond is a slider, a different record type without rotation, so it is checked apart from
  // the sprite rows.
  const auto& diamond = g.record<ELEMENT_SLIDER>("vertical_deviation_diamond");
  EXPECT_EQ(diamond.source_x.token, 0u);
  EXPECT_EQ(diamond.scale_x, 0.0);
  EXPECT_EQ(diamond.source_y.token, kVerticalDev);
  EXPECT_EQ(diamond.scale_y, 0.677165354330709);
}

TEST(PfdChain, MovingImagesNeedlesAndIcons) {
  // min and max are the two ends as the record stores them, not the smaller and the larger: the
  // speed tape runs from 345 down to 0 and the roll bar from 25 to -25. Sorting them would break
  // the match.
  struct Row {
    const char* name;
    std::uint32_t y_token;
    double min_x, max_x, min_y, max_y;
  };
  const Row rows[] = {
      {"speed_tape", kAirspeed, 0, 0, 345, 0},
      {"altitude_hundreds_strip", kAltitude, 0, 0, 999, 0},
      {"altitude_ten_thousands_drum", kAltitude, 0, 0, 9.9, 0},
      {"altitude_thousands_drum", kAltitude, 0, 0, 9.9, 0},
      {"fd_pitch_bar", 0, 0, 0, -15, 15},
      {"fd_roll_bar", 0, 25, -25, 0, 0},
  };
  Pfd g;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const auto& m = g.record<ELEMENT_MOVING_IMAGE>(row.name);
    EXPECT_EQ(m.source_x.token, 0u);
    EXPECT_EQ(m.source_y.token, row.y_token);
    EXPECT_EQ(m.min_x, row.min_x);
    EXPECT_EQ(m.max_x, row.max_x);
    EXPECT_EQ(m.min_y, row.min_y);
    EXPECT_EQ(m.max_y, row.max_y);
  }

  // Each needle's points pair a position with the value that puts it there, in rising order of
  // value. The bank scale is shifted by 60, so wings level is the middle point. The vertical speed
  // scale is tight at its ends: 0 to 1000 moves y from 331 to 297, 1000 to 2000 just from 297 to
  // 292.
  const paneltest::NeedleLook needles[] = {
      {"bank_pointer", 0, {1, 10}, {{{87, 100}, 0}, {{154, 62}, 60}, {{222, 100}, 120}}},
      {"vertical_speed_needle",
       kVerticalSpeed,
       {1, 6},
       {{{315, 378}, -4000},
        {{299, 370}, -2000},
        {{289, 367}, -1000},
        {{269, 331}, 0},
        {{284, 297}, 1000},
        {{297, 292}, 2000},
        {{315, 293}, 4000}}},
  };
  ASSERT_NO_FATAL_FAILURE(paneltest::expect_needles(g, needles));

  for (const char* name : {"scale_overlay", "display_off_cover"}) {
    SCOPED_TRACE(name);
    const auto& icon = g.record<ELEMENT_ICON>(name);
    EXPECT_EQ(icon.source.token, 0u);
    EXPECT_EQ(icon.switch_type, 3u);
    // Two frames are counted although the second has no bitmap; PfdArtwork checks that 0x3501 and
    // 0x3801 are absent.
    EXPECT_EQ(icon.frame_count, 2u);
    EXPECT_EQ(icon.scale, 0.0);
    EXPECT_EQ(icon.offset, 0.0);
  }
}

// Table refresh -------------------------------------------------------------------

// All 27 entries, the ones nobody reads and the empty one included, in order,
// once per update.
TEST(PfdTable, RefreshedInOrderOncePerUpdate) {
  Pfd g;
  // Recording has to begin before the first cycle and after the gauge is loaded, and the check
  // that it is active keeps a recorder that failed to attach from being taken for a gauge that
  // looks nothing up.
  paneltest::RecordingLookup lookups(g);
  ASSERT_TRUE(lookups.active());

  g.host.set_var(kHdgMode, 1);
  g.gauge->cycle();
  g.gauge->cycle();
  // Stopped before the checks, so that nothing done after the two cycles can add to the list.
  lookups.stop();

  // One update's lookups in table order; the 0 is the empty entry. Two cycles must give exactly
  // this list twice, 54 lookups. A callback that looked a table variable up again for itself would
  // make it longer.
  const std::vector<std::uint32_t> once = {61,  74,  854, 81,  108, 115, 117, 44,  107,
                                           106, 105, 104, 112, 103, 123, 0,   65,  556,
                                           829, 2,   80,  740, 793, 78,  792, 794, 848};
  EXPECT_EQ(lookups.tokens(), paneltest::repeated(once, 2));
  EXPECT_FALSE(g.hidden("heading_mode_label"));  // read from the refreshed table
}

// Attitude and flight director -------------------------------------------------------

TEST(PfdAttitude, SphereAndBankPointer) {
  // The pointer value is bank + 60, to fit the needle's 0 to 120 scale: -60 gives 0 and 60 gives
  // 120. The callback does not clamp, so 70 gives 130 and -75 gives -15, past the ends of the
  // table.
  const std::pair<double, double> banks[] = {{0, 60}, {-60, 0}, {60, 120}, {70, 130}, {-75, -15}};
  for (auto [bank, pointer] : banks) {
    SCOPED_TRACE(bank);
    Pfd g;
    g.host.set_var(kBank, bank);
    g.host.set_var(kPitch, -4.5);
    g.cycle_on();
    EXPECT_EQ(g.value("bank_pointer"), pointer);
    EXPECT_EQ(g.value("attitude_sphere", 0), 0.0);
    EXPECT_EQ(g.value("attitude_sphere", 1), -4.5);
    // The sphere gets the bank as it is; the sign change is the rotation scale of -1 in its
    // record.
    EXPECT_EQ(g.value("attitude_sphere", 2), bank);
  }
}

// Both bars, on every axis, show only while the flag is exactly 1.
TEST(PfdAttitude, FlightDirectorBars) {
  // Values chosen to tell an exact comparison from looser ones: 2 would pass a test for non-zero,
  // 0.999 would pass after rounding, and NaN equals nothing.
  const std::pair<double, bool> flags[] = {
      {1, true}, {0, false}, {2, false}, {0.999, false}, {std::nan(""), false}};
  for (auto [flag, shown] : flags) {
    SCOPED_TRACE(flag);
    Pfd g;
    g.host.set_var(kFdOn, flag);
    g.host.set_var(kFdPitch, 7.5);
    g.host.set_var(kPitch, 2.25);
    g.host.set_var(kFdBank, -10);
    g.host.set_var(kBank, 15.5);
    g.cycle_on();
    for (const char* bar : {"fd_pitch_bar", "fd_roll_bar"}) {
      SCOPED_TRACE(bar);
      EXPECT_EQ(!g.hidden(bar), shown);
    }
    // The values are computed whether or not the bars show. Each is the director's command less
    // the present attitude: 7.5 - 2.25 = 5.25 in pitch and -10 - 15.5 = -25.5 in roll. The roll
    // value is past the record's limit of 25, so the callback itself does not clamp.
    EXPECT_EQ(g.value("fd_pitch_bar", 0), 0.0);
    EXPECT_EQ(g.value("fd_pitch_bar", 1), 7.5 - 2.25);
    EXPECT_EQ(g.value("fd_roll_bar", 0), -10 - 15.5);
    EXPECT_EQ(g.value("fd_roll_bar", 1), 0.0);
  }
  // Hidden on the y axis alone would leave the x axis showing the bar: both
  // callbacks of each bar must agree after a change back.
  Pfd g;
  g.host.set_var(kFdOn, 1);
  g.cycle_on();
  g.host.set_var(kFdOn, 0);
  g.cycle_on();
  EXPECT_TRUE(g.hidden("fd_pitch_bar"));
  EXPECT_TRUE(g.hidden("fd_roll_bar"));
}

// Tapes ------------------------------------------------------------------------------

TEST(PfdTapes, AltitudeDigits) {
  struct Case {
    double altitude, hundreds, thousands, ten_thousands;
  };
  // The hundreds strip takes the remainder of altitude by 1000, fraction included (999.5 stays
  // 999.5). The drums take whole digits: 12345 gives 2 and 1, and 123456 gives 3 and 2 because the
  // hundred thousands are dropped. Division goes toward zero and keeps the sign, so -1150 gives
  // -150 and -1, not 850 and -2.
  const Case cases[] = {
      {12345, 345, 2, 1}, {1000, 0, 1, 0},     {999.5, 999.5, 0, 0}, {-1150, -150, -1, 0},
      {99999, 999, 9, 9}, {123456, 456, 3, 2}, {0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.altitude);
    Pfd g;
    g.host.set_var(kAltitude, c.altitude);
    g.host.set_var(kAirspeed, 250);
    g.cycle_on();
    EXPECT_EQ(g.value("altitude_hundreds_strip", 1), c.hundreds);
    EXPECT_EQ(g.value("altitude_thousands_drum", 1), c.thousands);
    EXPECT_EQ(g.value("altitude_ten_thousands_drum", 1), c.ten_thousands);
    for (const char* strip :
         {"altitude_hundreds_strip", "altitude_thousands_drum", "altitude_ten_thousands_drum"}) {
      EXPECT_EQ(g.value(strip, 0), 0.0);
    }
    EXPECT_EQ(g.value("speed_tape", 0), 0.0);
    EXPECT_EQ(g.value("speed_tape", 1), 250.0);
  }
}

TEST(PfdTapes, VerticalSpeedNeedleAndReadout) {
  struct Case {
    double fpm;
    double needle;
    const char* text;
  };
  // The needle is held to -4000..4000 while the text is fpm / 1000 * 0.8 of the raw value. The row
  // -4500 separates the two: the needle stops at -4000, yet the text is -4.5 * 0.8 = -3.6, where a
  // clamped input would give -3.2.
  const Case cases[] = {
      {5000, 4000, "4.0"}, {-4500, -4000, "-3.6"}, {4000, 4000, "3.2"},
      {1250, 1250, "1.0"}, {-700, -700, "-0.6"},   {0, 0, "0.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fpm);
    Pfd g;
    g.host.set_var(kVerticalSpeed, c.fpm);
    g.cycle_on();
    EXPECT_EQ(g.value("vertical_speed_needle"), c.needle);
    EXPECT_EQ(g.text("vertical_speed_readout"), c.text);
    EXPECT_EQ(g.value("vertical_speed_readout"), single(c.fpm / 1000 * 0.8));  // unclamped
  }
}

// h = metres * 3.28 - ground/256 * 3.28, in single precision, shown below 2500.
TEST(PfdTapes, HeightAboveGround) {
  struct Case {
    double metres, ground;
    const char* text;
    bool shown;
  };
  // The limit is tested on the number, not on its rounded text: 2499.6 and 2500 both print 2500,
  // but the second is hidden. With ground, 1000 * 3.28 - 500 * 3.28 = 1640. Text is four wide,
  // padded with zeros and counting the sign (-003); NaN is padded with a space and stays hidden
  // because NaN < 2500 is false.
  const Case cases[] = {
      {2499.6 / 3.28, 0, "2500", true}, {2500 / 3.28, 0, "2500", false},
      {-3 / 3.28, 0, "-003", true},     {1000, 500 * 256, "1640", true},
      {3000, 0, "9840", false},         {std::nan(""), 0, " nan", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Pfd g;
    g.host.set_var(kAltitudeMetres, c.metres);
    g.host.set_var(kGroundElevation, c.ground);
    g.cycle_on();
    EXPECT_EQ(g.text("height_above_ground_readout"), c.text);
    EXPECT_EQ(!g.hidden("height_above_ground_readout"), c.shown);
  }
  Pfd g;
  g.host.set_var(kAltitudeMetres, 2499.6 / 3.28);
  g.cycle_on();
  // The expected value repeats the division and multiplication instead of assuming that they give
  // back exactly 2499.6.
  EXPECT_EQ(g.value("height_above_ground_readout"), single(2499.6 / 3.28 * 3.28));
}

TEST(PfdTapes, TargetReadouts) {
  struct Case {
    const char* name;
    std::uint32_t flag;
    std::uint32_t source;
    double input;
    const char* text;
  };
  // The formats round: 1500.4 becomes 01500. As a float 0.785 lies slightly above 0.785, so two
  // decimals give 0.79.
  const Case cases[] = {
      {"selected_altitude_readout", kAltitudeTargets, kSelectedAltitude, 3000, "03000"},
      {"altitude_hold_lower_readout", kAltitudeTargets, kAltitudeHoldLower, 1500.4, "01500"},
      {"selected_speed_readout", kSpeedFlag, kSelectedSpeed, 85, "085"},
      {"selected_mach_readout", kMachFlag, kSelectedMach, 0.785, "0.79"},
  };
  const std::pair<double, bool> flags[] = {{1, true}, {0, false}, {2, false}, {0.5, false}};
  for (const Case& c : cases) {
    for (auto [flag, shown] : flags) {
      SCOPED_TRACE(std::string(c.name) + " flag " + std::to_string(flag));
      Pfd g;
      g.host.set_var(c.flag, flag);
      g.host.set_var(c.source, c.input);
      g.cycle_on();
      EXPECT_EQ(!g.hidden(c.name), shown);
      EXPECT_EQ(g.text(c.name), c.text);  // written while hidden too
      EXPECT_EQ(g.value(c.name), single(c.input));
    }
  }
  // One flag drives both altitude readouts; speed and Mach have one each and
  // may show together.
  Pfd g;
  g.host.set_var(kAltitudeTargets, 1);
  g.host.set_var(kSpeedFlag, 1);
  g.host.set_var(kMachFlag, 1);
  g.cycle_on();
  for (const char* name : {"selected_altitude_readout", "altitude_hold_lower_readout",
                           "selected_speed_readout", "selected_mach_readout"}) {
    EXPECT_FALSE(g.hidden(name)) << name;
  }
  // The speed and Mach readouts stand at the same position, {8, 24} in kChain, but turning one off
  // must leave the other alone.
  g.host.set_var(kSpeedFlag, 0);
  g.cycle_on();
  EXPECT_TRUE(g.hidden("selected_speed_readout"));
  EXPECT_FALSE(g.hidden("selected_mach_readout"));
}

TEST(PfdTapes, BaroSetting) {
  Pfd g;
  // No flag is set here: this readout shows without one.
  g.host.set_var(kBaro, 29.92);
  g.cycle_on();
  EXPECT_EQ(g.text("baro_setting_readout"), "29.92 in");
  EXPECT_EQ(g.value("baro_setting_readout"), single(29.92));
  EXPECT_FALSE(g.hidden("baro_setting_readout"));
}

// Heading arc ----------------------------------------------------------------------------

// (b + 360) - h, less 360 once above 359; not rounded.
TEST(PfdHeading, RelativeAngles) {
  struct Case {
    double bearing, heading, angle;
  };
  // 10 on 350 is 370 - 350 = 20; 350 on 10 is 700, less 360 is 340. The limit is 359, not 360: 0
  // on 1 gives exactly 359 and stays, while 0 on 0.5 gives 359.5 and becomes -0.5. One turn at
  // most is taken off and none added, so 720 stays 720 and -400 becomes -40. The 10.1 row repeats
  // the arithmetic, as its result differs from 10.1 in the last digits.
  const Case cases[] = {
      {10, 350, 20},
      {350, 10, 340},
      {90, 90, 0},
      {0, 0.5, -0.5},
      {359.5, 0, 359.5},
      {0, 1, 359},
      {10.1, 0, (10.1 + 360.0) - 0.0 - 360.0},
      {-400, 0, -40},
      {720, 0, 720},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.bearing) + " on " + std::to_string(c.heading));
    Pfd g;
    g.host.set_var(kHeading, c.heading);
    g.host.set_var(kCourse, c.bearing);
    g.host.set_var(kSelectedHeading, c.bearing);
    g.cycle_on();
    EXPECT_EQ(g.value("heading_bug", 2), c.angle);
    EXPECT_EQ(g.value("course_arrow", 2), c.angle);
    EXPECT_EQ(g.value("lateral_deviation_bar", 2), c.angle);
  }
  // The bug follows the selected heading, the arrow and bar the course.
  Pfd g;
  g.host.set_var(kHeading, 100);
  g.host.set_var(kCourse, 130);
  g.host.set_var(kSelectedHeading, 70);
  g.cycle_on();
  // 70 + 360 - 100 = 330 needs no correction; 130 + 360 - 100 = 390 loses a turn and gives 30.
  EXPECT_EQ(g.value("heading_bug", 2), 330);
  EXPECT_EQ(g.value("course_arrow", 2), 30);
  EXPECT_EQ(g.value("lateral_deviation_bar", 2), 30);
}

TEST(PfdHeading, PassThroughAxes) {
  Pfd g;
  g.host.set_var(kHeading, 271.25);
  g.host.set_var(kBearing, 45.5);
  g.host.set_var(kLateralDev, 127);
  g.cycle_on();
  EXPECT_EQ(g.value("compass_rose", 2), 271.25);
  EXPECT_EQ(g.value("bearing_pointer", 2), 45.5);
  // The raw deviation: the callback leaves the scaling to the record's scale_x, which turns 127
  // into -43.
  EXPECT_EQ(g.value("lateral_deviation_bar", 0), 127);
  for (const char* sprite : {"compass_rose", "course_arrow", "lateral_deviation_bar", "heading_bug",
                             "bearing_pointer"}) {
    SCOPED_TRACE(sprite);
    EXPECT_EQ(g.value(sprite, 1), 0.0);
    // The deviation bar is the one sprite of the five with a source on the x axis.
    if (std::string(sprite) != "lateral_deviation_bar") {
      EXPECT_EQ(g.value(sprite, 0), 0.0);
    }
  }
}

TEST(PfdHeading, VerticalDeviationDiamond) {
  const std::pair<double, bool> flags[] = {{1, true}, {0, false}, {2, false}, {0.999, false}};
  for (auto [flag, shown] : flags) {
    SCOPED_TRACE(flag);
    Pfd g;
    g.host.set_var(kVdevValid, flag);
    g.host.set_var(kVerticalDev, -127);
    g.cycle_on();
    EXPECT_EQ(!g.hidden("vertical_deviation_diamond"), shown);
    EXPECT_EQ(g.value("vertical_deviation_diamond", 0), 0.0);
    // Also unscaled, and the same while the diamond is hidden.
    EXPECT_EQ(g.value("vertical_deviation_diamond", 1), -127);
  }
}

TEST(PfdHeading, ModeLabels) {
  struct Label {
    const char* name;
    std::uint32_t token;
    const char* text;
  };
  const Label labels[] = {
      {"heading_mode_label", kHdgMode, "HDG"},
      {"course_mode_label", kCrsMode, "CRS"},
      {"autopilot_label", kAutopilot, "AP"},
      {"autothrottle_label", kAutothrottle, "A/THR"},
  };
  const std::pair<double, bool> flags[] = {{1, true}, {0, false}, {2, false}, {0.999, false}};
  for (const Label& label : labels) {
    for (auto [flag, shown] : flags) {
      SCOPED_TRACE(std::string(label.name) + " at " + std::to_string(flag));
      Pfd g;
      g.host.set_var(label.token, flag);
      g.cycle_on();
      EXPECT_EQ(!g.hidden(label.name), shown);
      // The text is fixed and present while the label is hidden; the flag changes visibility
      // alone.
      EXPECT_EQ(g.text(label.name), label.text);
      EXPECT_EQ(g.value(label.name), 0.0);
    }
  }
  // Navigation source: NAV at exactly 0, GPS at exactly 1, neither otherwise.
  const std::tuple<double, bool, bool> sources[] = {
      {0, true, false}, {1, false, true}, {2, false, false}, {0.5, false, false}};
  // 0.5 guards against a source cut to an integer, which would show NAV, and 2 against taking any
  // non-zero source as GPS.
  for (auto [source, nav, gps] : sources) {
    SCOPED_TRACE(source);
    Pfd g;
    g.host.set_var(kNavSource, source);
    g.cycle_on();
    EXPECT_EQ(!g.hidden("nav_source_label"), nav);
    EXPECT_EQ(!g.hidden("gps_source_label"), gps);
    EXPECT_EQ(g.text("nav_source_label"), "NAV");
    EXPECT_EQ(g.text("gps_source_label"), "GPS");
  }
}

TEST(PfdHeading, NavigationReadouts) {
  // Each returns the value at single precision.
  const paneltest::ReadoutCase cases[] = {
      {kCourse, 5, "course_readout", "CRS 5", single(5)},
      {kCourse, 0, "course_readout", "CRS 0", single(0)},
      {kSelectedHeading, 359.6, "heading_readout", "HDG 360", single(359.6)},
      {kSelectedHeading, 45, "heading_readout", "HDG 45", single(45)},
      {kDistance, 12.34, "distance_readout", "12.3 NM", single(12.34)},
      {kDistance, 0.25, "distance_readout", "0.2 NM", single(0.25)},  // exact half: to even
  };
  // The cases fix the rounding: 359.6 prints as HDG 360 and is not wrapped to 0, and 0.25, exact
  // in binary, prints as 0.2.
  paneltest::expect_readouts("pfd", cases);
}

// Whatever the host hands over, every callback returns and every text stays
// inside its buffer (the sanitizer build checks the conversions).
TEST(PfdHostile, ValuesStayDefined) {
  paneltest::expect_texts_bounded_at_hostile_values("pfd", kAllTokens);
  Pfd g;
  // 1e300 is finite as a double but infinite once narrowed to float, so it shows which callbacks
  // narrow their input. It is also not 1, so the flags read as off, and the text below is written
  // to a hidden readout.
  for (std::uint32_t token : kAllTokens) g.host.set_var(token, 1e300);
  g.cycle_on();
  EXPECT_EQ(g.text("selected_altitude_readout"), "  inf");  // beyond the float range
  EXPECT_EQ(g.value("vertical_speed_needle"), 4000);
  // A finite remainder shows that altitude stays a double all the way; through a float it would be
  // infinite and the remainder NaN.
  EXPECT_EQ(g.value("altitude_hundreds_strip", 1), std::fmod(1e300, 1000.0));
  // Both terms overflow to infinity and their difference is NaN, which fails the test for being
  // below 2500.
  EXPECT_TRUE(g.hidden("height_above_ground_readout"));  // beyond the float range
}

// Artwork --------------------------------------------------------------------------------

TEST(PfdArtwork, BitmapsAtTheirIdsAndSizes) {
  struct Size {
    std::uint32_t id;
    int width, height;
  };
  const Size sizes[] = {
      {0x100, 331, 396},  {0x1200, 180, 180}, {0x1201, 256, 396}, {0x1400, 74, 16},
      {0x1600, 34, 435},  {0x1601, 34, 180},  {0x1800, 180, 180}, {0x1801, 248, 397},
      {0x2000, 12, 265},  {0x2001, 12, 43},   {0x2200, 12, 265},  {0x2201, 12, 43},
      {0x2400, 14, 24},   {0x2600, 38, 8},    {0x2800, 180, 180}, {0x2801, 248, 397},
      {0x3000, 39, 1012}, {0x3001, 44, 181},  {0x3200, 180, 180}, {0x3201, 248, 397},
      {0x3400, 180, 180}, {0x3401, 248, 397}, {0x3500, 92, 396},  {0x3600, 300, 300},
      {0x3601, 252, 237}, {0x3800, 331, 396}, {0x4000, 3, 117},   {0x4001, 117, 117},
      {0x4200, 117, 3},   {0x4201, 117, 117},
  };
  Pfd g;
  const panelhost::Module& m = g.gauge->module();
  for (const Size& s : sizes) {
    SCOPED_TRACE(s.id);
    const panelhost::Bitmap* b = m.bitmap(s.id);
    // Fatal, because the size checks that follow read through the pointer.
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, s.width);
    EXPECT_EQ(b->height, s.height);
  }
  // The second frames of the two icons carry no bitmap.
  EXPECT_EQ(m.bitmap(0x3501), nullptr);
  EXPECT_EQ(m.bitmap(0x3801), nullptr);

  // The background is all transparent; the cover is near-black with
  // transparent corners.
  const panelhost::Bitmap& background = *m.bitmap(0x100);
  // A pixel of 0 is transparent. Comparing the whole set of colours checks the full bitmap, not a
  // few samples.
  EXPECT_EQ(std::set<std::uint32_t>(background.pixels.begin(), background.pixels.end()),
            std::set<std::uint32_t>{0});
  const panelhost::Bitmap& cover = *m.bitmap(0x3800);
  EXPECT_EQ(std::set<std::uint32_t>(cover.pixels.begin(), cover.pixels.end()),
            (std::set<std::uint32_t>{0, 0x0A0A0A}));
  // The first and last pixel of the 331 by 396 cover are cut away, while the middle of the top
  // edge is filled, so the rounding is confined to the corners.
  EXPECT_EQ(cover.at(0, 0), 0u);
  EXPECT_EQ(cover.at(330, 395), 0u);
  EXPECT_EQ(cover.at(165, 0), 0x0A0A0Au);

  // The sphere texture is the one 24-bit bitmap: more colours than a palette.
  const panelhost::Bitmap& sphere = *m.bitmap(0x3600);
  // An 8-bit palette holds at most 256 colours, so a larger count shows that the texture was not
  // reduced to one.
  EXPECT_GT(std::set<std::uint32_t>(sphere.pixels.begin(), sphere.pixels.end()).size(), 256u);

  // Windows: the heading-arc area and the sphere's window around the centre.
  for (std::uint32_t id : {0x1201u, 0x1801u, 0x2801u, 0x3201u, 0x3401u}) {
    // Two points just inside opposite corners of the window must be filled and two outside it
    // transparent. The fill is 0x010101 because 0 would count as transparent. The bitmaps differ
    // in size, and x = 246, y = 390 still fits the narrowest (248) and the lowest (396).
    SCOPED_TRACE(id);
    const panelhost::Bitmap& w = *m.bitmap(id);
    EXPECT_EQ(w.at(62, 236), 0x010101u);
    EXPECT_EQ(w.at(246, 390), 0x010101u);
    EXPECT_EQ(w.at(60, 300), 0u);
    EXPECT_EQ(w.at(153, 200), 0u);
  }
  EXPECT_EQ(m.bitmap(0x3601)->at(153, 110), 0x010101u);
  EXPECT_EQ(m.bitmap(0x3001)->at(10, 10), 0x010101u);
}

}  // namespace
