// Position and waypoint readout: the chain as built, the table refresh order,
// the coordinate split at the values where it turns (and beyond the 32-bit
// range), the height line, and the on/off click.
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
constexpr std::uint32_t kPosLat = 71;
// The same values appear as literals in the expected lookup list of the table test, so a token
// changed here must be changed there too.
constexpr std::uint32_t kPosLon = 72;
constexpr std::uint32_t kWpLat = 840;
constexpr std::uint32_t kWpLon = 841;
constexpr std::uint32_t kGroundElevation = 2;
constexpr std::uint32_t kAltitude = 829;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Display : paneltest::LoadedGauge {
  Display() : LoadedGauge("position_display") {}
  // The cast is unchecked: the name must belong to a String element. Passing position_background
  // or readout_off_cover would read a record of another kind through the string layout.
  const ELEMENT_STRING& string(const std::string& name) const {
    return *reinterpret_cast<const ELEMENT_STRING*>(element(name).header);
  }
  StringCallback callback(const std::string& name) const { return string(name).callback; }
};

// The chain as the host sees it -------------------------------------------------

constexpr COLORREF32 kPale = 0x80FFFF;
// Read as a Windows COLORREF, the lowest byte is red: FF red, 80 green, 40 blue.
constexpr COLORREF32 kOrange = 0x4080FF;

// One expected element. For a string, position.x plus width must come to 180, as in 95 + 85 or 126
// + 54, because the draw order test checks that shared right edge.
struct ChainEntry {
  const char* name;
  ElementKind kind;
  std::int32_t bitmap;
  PIXPOINT position;
  std::int32_t width;        // strings only
  COLORREF32 second_colour;  // strings only
};

constexpr ElementKind S = ElementKind::String;

// Order matters: the background comes first and the cover last, and the draw order test takes the
// cover from the back of the chain. The two hemisphere labels of a line share one position, which
// works because at most one of them is shown at a time.
const ChainEntry kChain[] = {
    {"position_background", ElementKind::StaticImage, 0x1600, {0, 0}, 0, 0},
    {"pos_lat_north_label", S, -1, {32, 19}, 148, kPale},
    {"pos_lat_south_label", S, -1, {32, 19}, 148, kOrange},
    {"pos_lat_degrees", S, -1, {95, 19}, 85, kPale},
    {"pos_lat_minutes", S, -1, {112, 19}, 68, kOrange},
    {"pos_lat_hundredths", S, -1, {126, 19}, 54, kPale},
    {"pos_lon_east_label", S, -1, {32, 31}, 148, kPale},
    {"pos_lon_west_label", S, -1, {32, 31}, 148, kOrange},
    {"pos_lon_degrees", S, -1, {95, 31}, 85, kPale},
    {"pos_lon_minutes", S, -1, {112, 31}, 68, kOrange},
    {"pos_lon_hundredths", S, -1, {126, 31}, 54, kPale},
    {"wp_lat_north_label", S, -1, {32, 44}, 148, kPale},
    {"wp_lat_south_label", S, -1, {32, 44}, 148, kOrange},
    {"wp_lat_degrees", S, -1, {95, 44}, 85, kPale},
    {"wp_lat_minutes", S, -1, {112, 44}, 68, kOrange},
    {"wp_lat_hundredths", S, -1, {126, 44}, 54, kPale},
    {"wp_lon_east_label", S, -1, {32, 57}, 148, kPale},
    {"wp_lon_west_label", S, -1, {32, 57}, 148, kOrange},
    {"wp_lon_degrees", S, -1, {95, 57}, 85, kPale},
    {"wp_lon_minutes", S, -1, {112, 57}, 68, kOrange},
    {"wp_lon_hundredths", S, -1, {126, 57}, 54, kPale},
    {"height_above_ground_line", S, -1, {32, 70}, 148, kPale},
    {"readout_off_cover", ElementKind::Icon, 0x1700, {0, 0}, 0, 0},
};

TEST(PositionDisplayChain, ElementsInDrawOrder) {
  Display g;
  // A fatal failure in the chain check ends the test here, before the code below casts headers on
  // the strength of the kinds and order just checked.
  ASSERT_NO_FATAL_FAILURE(paneltest::expect_chain(*g.gauge, kChain));
  // Every line: green, no source, and ending at the same edge, x = 180.
  for (const ChainEntry& want : kChain) {
    // The background and the cover have no string record, so they must not reach the string check.
    if (want.kind != S) continue;
    paneltest::expect_string_record(
        g, {want.name, {want.width, 16}, 0x00FF00, want.second_colour, 0}, 180);
  }
  const auto& cover = *reinterpret_cast<const ELEMENT_ICON*>(g.gauge->elements().back().header);
  EXPECT_EQ(cover.source.token, 0u);
  EXPECT_EQ(cover.switch_type, 3u);
  EXPECT_EQ(cover.frame_count, 2u);

  EXPECT_STREQ(g.gauge->header().gauge_name, "TARVELO");
  EXPECT_EQ(g.gauge->header().size_x_mm, 100u);
  EXPECT_EQ(g.gauge->module().name(), "TARVELO.gau");
  EXPECT_EQ(g.gauge->width(), 178);
  EXPECT_EQ(g.gauge->height(), 160);
}

// One shared callback per role across the four lines.
TEST(PositionDisplayChain, CallbacksAreSharedByRole) {
  Display g;
  // The rows are eight wide to fit the label role. The three digit roles name four elements each,
  // and the language fills their remaining places with null pointers, which the inner loop skips.
  const char* const roles[][8] = {
      {"pos_lat_north_label", "pos_lat_south_label", "pos_lon_east_label", "pos_lon_west_label",
       "wp_lat_north_label", "wp_lat_south_label", "wp_lon_east_label", "wp_lon_west_label"},
      {"pos_lat_degrees", "pos_lon_degrees", "wp_lat_degrees", "wp_lon_degrees"},
      {"pos_lat_minutes", "pos_lon_minutes", "wp_lat_minutes", "wp_lon_minutes"},
      {"pos_lat_hundredths", "pos_lon_hundredths", "wp_lat_hundredths", "wp_lon_hundredths"},
  };
  std::vector<StringCallback> seen;
  for (const auto& role : roles) {
    const StringCallback cb = g.callback(role[0]);
    // Without this, elements that all lacked a callback would pass as sharing one.
    ASSERT_NE(cb, nullptr);
    for (const char* name : role) {
      if (name != nullptr) {
        EXPECT_EQ(g.callback(name), cb) << name;
      }
    }
    // Each role is compared with the roles before it, so the four callbacks are proved different
    // in all six pairings.
    for (StringCallback other : seen) EXPECT_NE(cb, other) << role[0];
    seen.push_back(cb);
  }
}

TEST(PositionDisplayChain, OneClickAreaAtTheTopLeft) {
  Display g;
  const MOUSERECT* r = g.gauge->header().mouse_rects;
  // The entries below are read by index, so a missing list has to end the test first.
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[0].type, MOUSE_RECT_PARENT);
  EXPECT_EQ(r[0].cursor, CURSOR_NONE);
  EXPECT_EQ(r[1].type, MOUSE_RECT_CHILD);
  // The box covers x 8 to 20 and y 3 to 13, since 8 + 13 = 21 and 3 + 11 = 14 are the first
  // coordinates outside. The toggle tests click on these very edges.
  EXPECT_EQ(r[1].box.x, 8);
  EXPECT_EQ(r[1].box.y, 3);
  EXPECT_EQ(r[1].box.width, 13);
  EXPECT_EQ(r[1].box.height, 11);
  EXPECT_EQ(r[1].cursor, 5u);
  EXPECT_EQ(r[1].help_id, 0u);
  EXPECT_EQ(r[1].mouse_flags, 0x20000000u);
  EXPECT_EQ(r[1].event_id, 0u);
  // With an event id of 0, the handler is what carries out the click.
  EXPECT_NE(r[1].handler, nullptr);
  EXPECT_EQ(r[2].type, MOUSE_RECT_END_PARENT);
  EXPECT_EQ(r[3].type, MOUSE_RECT_EOL);
}

// Table refresh -------------------------------------------------------------------

TEST(PositionDisplayTable, RefreshedInOrderOncePerUpdate) {
  Display g;
  paneltest::RecordingLookup lookups(g);
  // An inactive recorder would make the comparison of tokens below meaningless, so the test stops
  // here.
  ASSERT_TRUE(lookups.active());

  g.host.set_var(kPosLat, 5000875);
  g.gauge->cycle();
  g.gauge->cycle();
  // Recording ends before the text is read, which limits the comparison to the two cycles.
  lookups.stop();

  const std::vector<std::uint32_t> once = {71, 72, 840, 841, 74, 2, 829};
  // The whole sequence must match: seven lookups per cycle, fourteen in total, with no repeats or
  // extras in between. Token 74 is looked up too, although no test here sets it.
  EXPECT_EQ(lookups.tokens(), paneltest::repeated(once, 2));
  EXPECT_EQ(g.text("pos_lat_degrees"), "45");  // the split ran after the refresh
}

// Coordinates ---------------------------------------------------------------------

struct LineNames {
  std::uint32_t token;
  const char* positive;  // north / east label
  const char* negative;  // south / west label
  const char* positive_text;
  const char* negative_text;
  const char* degrees;
  const char* minutes;
  const char* hundredths;
};

// Other tests pick lines by position, such as kLines[3] for the waypoint longitude, so the order
// is fixed.
const LineNames kLines[] = {
    {kPosLat, "pos_lat_north_label", "pos_lat_south_label", "POS LAT N", "POS LAT S",
     "pos_lat_degrees", "pos_lat_minutes", "pos_lat_hundredths"},
    {kPosLon, "pos_lon_east_label", "pos_lon_west_label", "POS LON E", "POS LON W",
     "pos_lon_degrees", "pos_lon_minutes", "pos_lon_hundredths"},
    {kWpLat, "wp_lat_north_label", "wp_lat_south_label", "NXT WP LT N", "NXT WP LT S",
     "wp_lat_degrees", "wp_lat_minutes", "wp_lat_hundredths"},
    {kWpLon, "wp_lon_east_label", "wp_lon_west_label", "NXT WP LN E", "NXT WP LN W",
     "wp_lon_degrees", "wp_lon_minutes", "wp_lon_hundredths"},
};

// kNeither means that both labels are hidden, which is expected for exactly zero and for NaN.
enum Side { kNeither, kPositive, kNegative };

// The texts exactly as displayed: degrees without padding, minutes with two digits, and hundredths
// with their leading point and closing arc-minute mark.
struct Reading {
  Side side;
  const char* degrees;
  const char* minutes;
  const char* hundredths;
};

// Checks the five elements of one line. Call it after a cycle, since it reads what the elements
// last produced and does not run the gauge itself.
void expect_line(const Display& g, const LineNames& line, const Reading& want) {
  // Hidden is compared with "not this side", so kNeither requires both labels to be hidden and a
  // sign requires exactly one.
  EXPECT_EQ(g.hidden(line.positive), want.side != kPositive);
  EXPECT_EQ(g.hidden(line.negative), want.side != kNegative);
  // Both labels keep their text whether shown or not, and return 0.
  EXPECT_EQ(g.text(line.positive), line.positive_text);
  EXPECT_EQ(g.text(line.negative), line.negative_text);
  EXPECT_EQ(g.value(line.positive), 0.0);
  EXPECT_EQ(g.value(line.negative), 0.0);
  EXPECT_EQ(g.text(line.degrees), want.degrees);
  EXPECT_EQ(g.text(line.minutes), want.minutes);
  EXPECT_EQ(g.text(line.hundredths), want.hundredths);
  // The digit fields return the numbers they print.
  EXPECT_EQ(g.value(line.degrees), std::stod(want.degrees));
  EXPECT_EQ(g.value(line.minutes), std::stod(want.minutes));
  // The + 1 steps over the point, and stod stops at the arc-minute mark. For ".07'" the expected
  // value is therefore 7, not 0.07.
  EXPECT_EQ(g.value(line.hundredths), std::stod(want.hundredths + 1));
  for (const char* name :
       {line.positive, line.negative, line.degrees, line.minutes, line.hundredths}) {
    EXPECT_TRUE(g.bright(name)) << name;
  }
}

// Host values of each line for an angle in hundredths of an arc-minute.
double host_value(std::uint32_t token, double hundredths) {
  const double degrees = hundredths / 6000.0;
  switch (token) {
    case kPosLat:
    case kWpLat:
      return degrees / 360.0 * 40007000.0;
    case kPosLon:
      // A full turn is 2^48 here, so -123.75 degrees gives -96757023244288.
      return degrees / 360.0 * 0x1p48;
    default:
      // The waypoint longitude is scaled per degree, not per turn: 10.25 * 11930464 = 122287256. A
      // new token without its own case would silently get this scale.
      return degrees * 11930464.0;
  }
}

struct CoordinateCase {
  std::uint32_t token;
  double value;
  Reading want;
};

TEST(PositionDisplayCoordinates, ExactAngles) {
  // The last two rows show that the label follows the sign of the value before truncation: the
  // digits are all zero, yet a side is shown. Negative zero compares equal to zero and so gets no
  // label.
  const CoordinateCase cases[] = {
      {kPosLat, 5000875, {kPositive, "45", "00", ".00'"}},            // 45 degrees
      {kPosLon, -96757023244288, {kNegative, "123", "45", ".00'"}},   // -123.75
      {kWpLat, -2500437.5, {kNegative, "22", "30", ".00'"}},          // -22.5
      {kWpLon, 122287256, {kPositive, "10", "15", ".00'"}},           // 10.25
      {kPosLat, -10001750, {kNegative, "90", "00", ".00'"}},          // the pole
      {kPosLon, 0x1p47, {kPositive, "180", "00", ".00'"}},            // half a turn
      {kWpLon, -180.0 * 11930464, {kNegative, "180", "00", ".00'"}},  // no factor 360
      {kPosLat, 0, {kNeither, "0", "00", ".00'"}},                    // no label at 0
      {kPosLon, -0.0, {kNeither, "0", "00", ".00'"}},                 // nor at -0
      {kWpLat, -0.001, {kNegative, "0", "00", ".00'"}},               // a hair south
      {kWpLon, 1e-9, {kPositive, "0", "00", ".00'"}},                 // a hair east
  };
  for (const CoordinateCase& c : cases) {
    for (const LineNames& line : kLines) {
      if (line.token != c.token) continue;
      SCOPED_TRACE(std::string(line.degrees) + " at " + std::to_string(c.value));
      // A fresh gauge per case keeps a label or digit left by an earlier case from hiding a
      // failure.
      Display g;
      g.host.set_var(c.token, c.value);
      g.gauge->cycle();
      expect_line(g, line, c.want);
    }
  }
}

// The split truncates toward zero and carries nothing upwards: each line, both
// hemispheres, at angles half a hundredth past the turning points.
TEST(PositionDisplayCoordinates, SplitTruncatesEachField) {
  struct SplitCase {
    double hundredths;
    Reading want;  // side filled in per sign
  };
  // For example, 270007.5 truncates to 270007, which is 45 * 6000 + 7, hence 45, 00 and .07.
  // Rounding would turn 5999.5 into a full degree. The extra half also keeps small floating-point
  // errors in the conversion to host units from crossing a whole hundredth.
  const SplitCase cases[] = {
      {270007.5, {kNeither, "45", "00", ".07'"}},   {5999.5, {kNeither, "0", "59", ".99'"}},
      {6000.5, {kNeither, "1", "00", ".00'"}},      {99.5, {kNeither, "0", "00", ".99'"}},
      {100.5, {kNeither, "0", "01", ".00'"}},       {0.5, {kNeither, "0", "00", ".00'"}},
      {1079999.5, {kNeither, "179", "59", ".99'"}},
  };
  for (const LineNames& line : kLines) {
    // One gauge serves every angle of the line, so the labels have to swap as the sign alternates.
    Display g;
    for (const SplitCase& c : cases) {
      for (double sign : {1.0, -1.0}) {
        SCOPED_TRACE(std::string(line.degrees) + " at " + std::to_string(sign * c.hundredths));
        g.host.set_var(line.token, host_value(line.token, sign * c.hundredths));
        g.gauge->cycle();
        Reading want = c.want;
        // The side in the table is a placeholder. Even 0.5, which reads as zero, must show the
        // label of its sign.
        want.side = sign > 0 ? kPositive : kNegative;
        expect_line(g, line, want);
      }
    }
  }
}

// Beyond what the host delivers: the truncation saturates at the ends of the
// 32-bit range (the magnitude of the lowest value staying at the highest), so
// every such angle reads 2147483647 hundredths; NaN reads 0 without a label.
TEST(PositionDisplayCoordinates, BeyondTheIntegerRange) {
  // 2147483647 = 357913 * 6000 + 5647, which splits into 56 minutes and 47 hundredths.
  const Reading saturated_pos = {kPositive, "357913", "56", ".47'"};
  const Reading saturated_neg = {kNegative, "357913", "56", ".47'"};
  for (const LineNames& line : kLines) {
    struct Case {
      double value;
      Reading want;
    };
    // -2147483648.5 truncates to the lowest 32-bit value, whose magnitude does not fit, so it
    // still ends in .47 and not .48. The last row lies just inside the range and must read .46;
    // coming after NaN, it also shows that the line recovers.
    const Case cases[] = {
        {host_value(line.token, 2147483647.5), saturated_pos},
        {host_value(line.token, 2147483648.5), saturated_pos},
        {host_value(line.token, -2147483648.5), saturated_neg},  // lowest int32 and below
        {host_value(line.token, -2147483649.5), saturated_neg},
        {1e300, saturated_pos},
        {-1e300, saturated_neg},
        {kInf, saturated_pos},
        {-kInf, saturated_neg},
        {kNaN, {kNeither, "0", "00", ".00'"}},
        {host_value(line.token, 2147483646.5), {kPositive, "357913", "56", ".46'"}},
    };
    Display g;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(line.degrees) + " at " + std::to_string(c.value));
      g.host.set_var(line.token, c.value);
      g.gauge->cycle();
      expect_line(g, line, c.want);
    }
  }
}

// The four lines read their own tokens and nothing else.
TEST(PositionDisplayCoordinates, LinesAreIndependent) {
  // All four values are set together and give different readings, so a line using another line's
  // token or scale would show the wrong angle.
  Display g;
  g.host.set_var(kPosLat, 5000875);
  g.host.set_var(kPosLon, -96757023244288);
  g.host.set_var(kWpLat, -2500437.5);
  g.host.set_var(kWpLon, 122287256);
  g.gauge->cycle();
  expect_line(g, kLines[0], {kPositive, "45", "00", ".00'"});
  expect_line(g, kLines[1], {kNegative, "123", "45", ".00'"});
  expect_line(g, kLines[2], {kNegative, "22", "30", ".00'"});
  expect_line(g, kLines[3], {kPositive, "10", "15", ".00'"});
  EXPECT_EQ(g.text("height_above_ground_line"), "ALT F. GND   0 FT");
}

// Height above ground ---------------------------------------------------------------

TEST(PositionDisplayHeight, AltitudeLessGroundInFeet) {
  struct Case {
    double altitude;   // metres
    double elevation;  // 1/256 metre
    const char* text;
  };
  // The first row is 100 * 3.28 = 328 feet less 12800 / 256 = 50 metres, or 164 feet. In the last
  // row 0.1 metre remains, 0.328 feet, which prints as 0.
  const Case cases[] = {
      {100, 12800, "ALT F. GND   164 FT"},
      {0, 0, "ALT F. GND   0 FT"},
      {10000, 0, "ALT F. GND   32800 FT"},
      {50, 25600, "ALT F. GND   -164 FT"},  // below the ground elevation
      {1000.1, 256000, "ALT F. GND   0 FT"},
  };
  Display g;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    g.host.set_var(kAltitude, c.altitude);
    g.host.set_var(kGroundElevation, c.elevation);
    g.gauge->cycle();
    // Both terms are converted to feet before subtracting. The result is compared for exact
    // equality, so factoring out 3.28 could change the last bits and fail the test.
    const double h = c.altitude * 3.28 - c.elevation * 0.00390625 * 3.28;
    EXPECT_EQ(g.text("height_above_ground_line"), c.text);
    EXPECT_EQ(g.value("height_above_ground_line"), static_cast<double>(static_cast<float>(h)));
    // Unlike the hemisphere labels, this line stays visible at zero.
    EXPECT_FALSE(g.hidden("height_above_ground_line"));
    EXPECT_TRUE(g.bright("height_above_ground_line"));
  }
}

// The difference is taken in double precision, then rounded to a float: a
// tenth of a metre over a high ground still shows in the returned value.
TEST(PositionDisplayHeight, DifferenceBeforeSinglePrecision) {
  Display g;
  // This is about 32.8 million feet, where neighbouring floats are 2 apart. Rounding either term
  // to a float before subtracting would lose the 0.328.
  g.host.set_var(kAltitude, 10000000.1);
  g.host.set_var(kGroundElevation, 10000000.0 * 256.0);
  g.gauge->cycle();
  EXPECT_EQ(g.text("height_above_ground_line"), "ALT F. GND   0 FT");
  EXPECT_NEAR(g.value("height_above_ground_line"), 0.328, 1e-6);
}

TEST(PositionDisplayHeight, HostileValuesStayBounded) {
  struct Case {
    double altitude;
    double elevation;
    const char* number;
  };
  // 3e38 is itself within float range, but times 3.28 it is not, so it becomes infinite on
  // conversion. Infinity less infinity gives nan.
  const Case cases[] = {
      {1e300, 0, "inf"},   {-1e300, 0, "-inf"}, {kInf, 0, "inf"}, {0, kInf, "-inf"},
      {kInf, kInf, "nan"}, {kNaN, 0, "nan"},    {3e38, 0, "inf"},
  };
  Display g;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.altitude) + " " + std::to_string(c.elevation));
    g.host.set_var(kAltitude, c.altitude);
    g.host.set_var(kGroundElevation, c.elevation);
    g.gauge->cycle();
    const std::string text = g.text("height_above_ground_line");
    ASSERT_LT(text.size(), panelhost::TEXT_CAPACITY);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    EXPECT_EQ(text.rfind("ALT F. GND   ", 0), 0u) << text;
    EXPECT_NE(text.find(c.number), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 3), " FT") << text;
  }
  // The largest float still prints in full within the buffer.
  g.host.set_var(kAltitude, 3.4e38 / 3.28);
  g.host.set_var(kGroundElevation, 0);
  g.gauge->cycle();
  const std::string text = g.text("height_above_ground_line");
  // 3.4e38 lies just below the largest float and has 39 digits before the point. With the 16 fixed
  // characters, the text is 55 long.
  EXPECT_EQ(text.size(), std::strlen("ALT F. GND    FT") + 39) << text;
}

// The on/off click ------------------------------------------------------------------

TEST(PositionDisplayToggle, ClickSwitchesTheCoverAndPlaysTheSound) {
  Display g;
  // The first draw switches the display off, so it has to be over before the clicks are counted.
  g.gauge->cycle();
  EXPECT_FALSE(g.hidden("readout_off_cover"));  // starts off
  for (bool on : {true, false, true}) {
    ASSERT_TRUE(g.gauge->click(8, 3, panelhost::Click::Left));
    g.gauge->cycle();
    // The cover is hidden while the display is on and shown while it is off.
    EXPECT_EQ(g.hidden("readout_off_cover"), on);
    EXPECT_EQ(g.value("readout_off_cover"), 0.0);
    EXPECT_FALSE(g.bright("readout_off_cover"));
  }
  // One sound per click, for switching off as well as on.
  ASSERT_EQ(g.host.sounds().size(), 3u);
  for (const auto& s : g.host.sounds()) {
    EXPECT_EQ(s.file, "sound\\CLICK.WAV");
    EXPECT_EQ(s.flags, 0x20001u);
  }
  EXPECT_TRUE(g.host.key_events().empty());
}

TEST(PositionDisplayToggle, OnlyTheSmallAreaAnswers) {
  Display g;
  g.gauge->cycle();
  // The first four points lie one pixel outside the left, top, right and bottom edges.
  for (auto [x, y] : {std::pair{7, 3}, {8, 2}, {21, 3}, {8, 14}, {90, 80}}) {
    EXPECT_FALSE(g.gauge->click(x, y, panelhost::Click::Left)) << x << "," << y;
  }
  // (20, 13) is the last pixel inside the area, so these clicks are refused for their kind and not
  // their place. The left click on the same point further down confirms it.
  EXPECT_FALSE(g.gauge->click(20, 13, panelhost::Click::Right));
  EXPECT_FALSE(g.gauge->click(20, 13, panelhost::Click::LeftHeld));
  // A cycle is needed before the check, as a wrongly accepted click would show on the cover only
  // once the elements have run.
  g.gauge->cycle();
  EXPECT_FALSE(g.hidden("readout_off_cover"));
  EXPECT_TRUE(g.host.sounds().empty());
  EXPECT_TRUE(g.gauge->click(20, 13, panelhost::Click::Left));
  EXPECT_EQ(g.host.sounds().size(), 1u);
}

// A click before the first draw counts for the cycle that runs the elements,
// then the first draw switches the display off again; later draws leave it.
TEST(PositionDisplayToggle, FirstDrawSwitchesOffOnce) {
  Display g;
  ASSERT_TRUE(g.gauge->click(10, 5, panelhost::Click::Left));
  g.gauge->cycle();
  EXPECT_TRUE(g.hidden("readout_off_cover"));
  g.gauge->cycle();
  EXPECT_FALSE(g.hidden("readout_off_cover"));
  ASSERT_TRUE(g.gauge->click(10, 5, panelhost::Click::Left));
  g.gauge->cycle();
  // The second cycle matters: if every draw switched the display off, the cover would return only
  // now, since the elements run before the draw.
  g.gauge->cycle();
  EXPECT_TRUE(g.hidden("readout_off_cover"));
}

// The readouts follow the host whether the display is on or off.
TEST(PositionDisplayToggle, ReadoutsRunWhileOff) {
  Display g;
  g.host.set_var(kWpLon, 122287256);
  g.gauge->cycle();
  // Confirms that the display is off, without which the reading below would prove nothing about
  // that state.
  ASSERT_FALSE(g.hidden("readout_off_cover"));
  expect_line(g, kLines[3], {kPositive, "10", "15", ".00'"});
}

}  // namespace
