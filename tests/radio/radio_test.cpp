// Radio control panels (radio_1 and radio_2): the records as built, the line
// selection and screen switch, the tuning areas' key events per selected line,
// the click sound, and the BCD readouts.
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

using panelhost::Click;
using panelhost::ElementKind;

// Loads each built panel by name into a test host, drives it with clicks and host variables, and
// compares its elements, key events, sounds and text with expected values written out by hand. The
// Radio fixture takes the first draw at once, because that draw zeroes the panel's state and would
// swallow earlier clicks. Key events and sounds can be read straight after a click, while
// visibility and text are read after another gauge->cycle(). The host's logs grow until
// clear_logs(), so a test that counts entries either clears them first or expects the whole
// history since loading.
constexpr const char* kBoth[] = {"radio_1", "radio_2"};

// A point inside each clickable area.
struct Area {
  int x;
  int y;
};
// These points must stay inside the boxes listed in MouseRectangles. The upper and lower right
// tuning boxes meet: the upper one covers y 110 to 127 (18 rows) and the lower one starts at 127,
// so y 115 and y 135 keep well away from the shared row.
constexpr Area kComSelect{5, 30};
constexpr Area kNavSelect{5, 50};
constexpr Area kAdfSelect{5, 77};
constexpr Area kAtcSelect{5, 102};
constexpr Area kDisplayToggle{155, 5};
constexpr Area kComRight{145, 30};
constexpr Area kNavRight{145, 55};
constexpr Area kFarLeft{125, 120};
constexpr Area kUpperLeft{140, 115};
constexpr Area kUpperRight{155, 115};
constexpr Area kFarRight{172, 120};
constexpr Area kLowerLeft{140, 135};
constexpr Area kLowerRight{155, 135};

// Tests that need the panel before its first draw, or only its records, use LoadedGauge directly.
// Everything clicked through this type happens after the state has been zeroed, with the screen
// off and no line selected.
struct Radio : paneltest::LoadedGauge {
  explicit Radio(const std::string& deliverable) : LoadedGauge(deliverable) {
    gauge->cycle();  // the first draw: screen off, no line selected
  }
  void click(Area a, Click kind = Click::Left) { gauge->click(a.x, a.y, kind); }
  // Gives the ids in the order they were sent since the last clear_logs(). The event arguments are
  // dropped here, so a test that cares about them has to read host.key_events() itself.
  std::vector<ID32> events() const {
    std::vector<ID32> ids;
    for (const auto& k : host.key_events()) ids.push_back(k.id);
    return ids;
  }
  // The cast is unchecked: the name must belong to a string element, or the header is read with
  // the wrong layout.
  const ELEMENT_STRING& string(const std::string& name) const {
    return *reinterpret_cast<const ELEMENT_STRING*>(element(name).header);
  }
  const ELEMENT_ICON& icon(const std::string& name) const {
    return *reinterpret_cast<const ELEMENT_ICON*>(element(name).header);
  }
};

// The records -------------------------------------------------------------------

// The bitmap is 0 for the legend, whose bitmap differs per panel.
using paneltest::ChainEntry;

constexpr ElementKind I = ElementKind::Icon;
constexpr ElementKind S = ElementKind::String;

// The order is part of the check. The cover is as large as the panel (181 by 144) and comes after
// the readouts and selected marks, so it is drawn over them, while the three button marks follow
// it and are drawn on top. Strings carry -1 in the bitmap column, so that only the legend's 0 is
// replaced by the panel's own id.
const ChainEntry kChain[] = {
    {"radio_background", ElementKind::StaticImage, 0x100, {0, 0}},
    {"radio_legend", I, 0, {0, 0}},
    {"com_preset_frame", I, 0x1100, {86, 19}},
    {"nav_preset_frame", I, 0x1100, {86, 50}},
    {"com_line_mark", I, 0x1700, {1, 29}},
    {"nav_line_mark", I, 0x1700, {1, 53}},
    {"adf_line_mark", I, 0x1700, {1, 76}},
    {"atc_line_mark", I, 0x1700, {1, 100}},
    {"com_preset_readout", S, -1, {87, 20}},
    {"com_active_readout", S, -1, {30, 20}},
    {"nav_preset_readout", S, -1, {87, 51}},
    {"nav_active_readout", S, -1, {30, 51}},
    {"adf_readout", S, -1, {29, 78}},
    {"atc_code_readout", S, -1, {31, 103}},
    {"com_selected_mark", I, 0x1400, {1, 29}},
    {"nav_selected_mark", I, 0x1400, {1, 53}},
    {"adf_selected_mark", I, 0x1400, {1, 76}},
    {"atc_selected_mark", I, 0x1400, {1, 100}},
    {"radio_off_cover", I, 0x1500, {0, 0}},
    {"com_button_mark", I, 0x1700, {143, 29}},
    {"nav_button_mark", I, 0x1700, {143, 53}},
    {"display_button_mark", I, 0x1700, {153, 5}},
};

TEST(RadioRecords, ChainInDrawOrder) {
  for (const char* deliverable : kBoth) {
    SCOPED_TRACE(deliverable);
    paneltest::LoadedGauge g(deliverable);
    const std::int32_t legend = std::string(deliverable) == "radio_1" ? 0x1600 : 0x1900;
    // A fresh copy for each panel, because the legend's bitmap id is filled in below and kChain is
    // shared by both.
    std::vector<ChainEntry> chain(std::begin(kChain), std::end(kChain));
    for (ChainEntry& e : chain) {
      if (e.bitmap == 0) e.bitmap = legend;
    }
    // A fatal failure inside a helper only leaves the helper. This wrapper also ends the test, so
    // the loops below don't run on a chain that is already known to be wrong.
    ASSERT_NO_FATAL_FAILURE(paneltest::expect_chain<ChainEntry>(*g.gauge, chain));
    for (const auto& e : g.gauge->elements()) {
      // Only icon headers may be read as ELEMENT_ICON; the static image and the strings are
      // skipped before the cast.
      if (e.kind != I) continue;
      SCOPED_TRACE(e.header->name);
      const auto& icon = *reinterpret_cast<const ELEMENT_ICON*>(e.header);
      EXPECT_EQ(icon.switch_type, 3u);
      EXPECT_EQ(icon.frame_count, 2u);
      EXPECT_EQ(icon.source.token, 0u);
    }
    EXPECT_STREQ(g.gauge->header().gauge_name, "TARVELO");
    EXPECT_EQ(g.gauge->header().size_x_mm, 100u);
    EXPECT_EQ(g.gauge->module().name(), "TARVELO.gau");
    EXPECT_EQ(g.gauge->width(), 181);
    EXPECT_EQ(g.gauge->height(), 144);
    // Every bitmap named, at the size the chain places it.
    for (auto [id, w, h] :
         {std::tuple{0x1100, 43, 18}, std::tuple{0x1400, 10, 7}, std::tuple{0x1500, 181, 144},
          std::tuple{legend, 181, 144}, std::tuple{0x1700, 10, 7}}) {
      const panelhost::Bitmap* b = g.gauge->module().bitmap(static_cast<std::uint32_t>(id));
      ASSERT_NE(b, nullptr) << std::hex << id;
      EXPECT_EQ(b->width, w);
      EXPECT_EQ(b->height, h);
    }
  }
}

// The panel decides which token column applies. The COM and NAV rows differ between the columns,
// so each panel reads its own radios, while the ADF row (16) and the ATC row (38) name the same
// token for both.
TEST(RadioRecords, Readouts) {
  struct Look {
    const char* name;
    std::uint32_t token_1;
    std::uint32_t token_2;
    int width;
    COLORREF32 text;
    COLORREF32 second;
  };
  const Look looks[] = {
      {"com_preset_readout", 617, 871, 96, 0xFFFFFF, 0x80FFFF},
      {"com_active_readout", 23, 870, 153, 0x00FF00, 0x00FFFF},
      {"nav_preset_readout", 872, 873, 96, 0xFFFFFF, 0x80FFFF},
      {"nav_active_readout", 24, 27, 153, 0x00FF00, 0x80FFFF},
      {"adf_readout", 16, 16, 154, 0x00FF00, 0x80FFFF},
      {"atc_code_readout", 38, 38, 152, 0xFFFFFF, 0x80FFFF},
  };
  for (const char* deliverable : kBoth) {
    Radio g(deliverable);
    const bool first = std::string(deliverable) == "radio_1";
    SCOPED_TRACE(deliverable);
    for (const Look& l : looks) {
      // All 20 high, in Arial; the boxes end where the panel's artwork wants.
      paneltest::expect_string_record(
          g, {l.name, {l.width, 20}, l.text, l.second, first ? l.token_1 : l.token_2},
          std::nullopt);
    }
  }
}

TEST(RadioRecords, MouseRectangles) {
  struct Rect {
    PIXBOX box;
    std::uint32_t cursor;
    FLAGS32 flags;
  };
  // Rows stand in record order. The six with flags 0x20200000 are the tuning areas, which
  // EventsBySelectedLine also clicks with LeftHeld; the other seven carry 0x20000000, and
  // RightEndButtonsIgnoreState shows two of them ignoring a held button.
  const Rect children[] = {
      {{0, 23, 19, 15}, 5, 0x20000000},    {{1, 47, 15, 14}, 5, 0x20000000},
      {{151, 2, 15, 14}, 5, 0x20000000},   {{138, 23, 21, 15}, 5, 0x20000000},
      {{137, 46, 23, 18}, 5, 0x20000000},  {{0, 74, 14, 10}, 5, 0x20000000},
      {{121, 109, 14, 33}, 1, 0x20200000}, {{135, 108, 15, 18}, 1, 0x20200000},
      {{151, 110, 14, 18}, 1, 0x20200000}, {{168, 110, 12, 32}, 1, 0x20200000},
      {{0, 99, 17, 10}, 5, 0x20000000},    {{135, 129, 14, 14}, 1, 0x20200000},
      {{151, 127, 15, 18}, 2, 0x20200000},
  };
  paneltest::LoadedGauge g("radio_2");
  const MOUSERECT* r = g.gauge->header().mouse_rects;
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r[0].type, static_cast<std::uint32_t>(MOUSE_RECT_PARENT));
  EXPECT_EQ(r[0].cursor, CURSOR_NONE);
  // Child i sits at r[i + 1], since the parent takes r[0]. With 13 children the end markers fall
  // on r[14] and r[15], so adding or removing a row means moving those two fixed indexes as well.
  for (std::size_t i = 0; i < std::size(children); ++i) {
    const MOUSERECT& c = r[i + 1];
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(c.type, static_cast<std::uint32_t>(MOUSE_RECT_CHILD));
    EXPECT_EQ(c.box.x, children[i].box.x);
    EXPECT_EQ(c.box.y, children[i].box.y);
    EXPECT_EQ(c.box.width, children[i].box.width);
    EXPECT_EQ(c.box.height, children[i].box.height);
    EXPECT_EQ(c.cursor, children[i].cursor);
    EXPECT_EQ(c.mouse_flags, children[i].flags);
    EXPECT_EQ(c.help_id, 0u);
    EXPECT_EQ(c.event_id, 0u);
    EXPECT_EQ(c.extra_data, 0u);
    EXPECT_NE(c.handler, nullptr);
  }
  EXPECT_EQ(r[14].type, static_cast<std::uint32_t>(MOUSE_RECT_END_PARENT));
  EXPECT_EQ(r[15].type, static_cast<std::uint32_t>(MOUSE_RECT_EOL));
}

// Screen and line selection -----------------------------------------------------

constexpr const char* kShownWhenSelected[] = {
    "com_preset_frame",  "nav_preset_frame",  "com_selected_mark",
    "nav_selected_mark", "adf_selected_mark", "atc_selected_mark",
};

// Names of the elements among kShownWhenSelected that show.
std::vector<std::string> shown(const Radio& g) {
  // The result follows the order of kShownWhenSelected, not the order of the clicks, so expected
  // lists must name a preset frame before its selected mark.
  std::vector<std::string> names;
  for (const char* n : kShownWhenSelected) {
    if (!g.hidden(n)) names.push_back(n);
  }
  return names;
}

using Names = std::vector<std::string>;

TEST(RadioScreen, StartsOffWithNothingSelected) {
  for (const char* deliverable : kBoth) {
    SCOPED_TRACE(deliverable);
    Radio g(deliverable);
    g.gauge->cycle();
    EXPECT_FALSE(g.hidden("radio_off_cover"));
    EXPECT_EQ(shown(g), Names{});
    g.click(kDisplayToggle);
    g.gauge->cycle();
    EXPECT_TRUE(g.hidden("radio_off_cover"));
    EXPECT_EQ(shown(g), Names{});
    g.click(kDisplayToggle);
    g.gauge->cycle();
    EXPECT_FALSE(g.hidden("radio_off_cover"));
  }
}

TEST(RadioScreen, SelectionMovesBetweenLines) {
  struct Case {
    std::vector<Area> clicks;  // with the screen on
    Names shown;
  };
  // At most one line is selected. Clicking another line moves the selection, and clicking the
  // selected line again clears it: ATC, ATC, ADF goes from ATC to nothing to ADF, which leaves
  // only adf_selected_mark.
  const Case cases[] = {
      {{kComSelect}, {"com_preset_frame", "com_selected_mark"}},
      {{kNavSelect}, {"nav_preset_frame", "nav_selected_mark"}},
      {{kAdfSelect}, {"adf_selected_mark"}},
      {{kAtcSelect}, {"atc_selected_mark"}},
      {{kComSelect, kNavSelect}, {"nav_preset_frame", "nav_selected_mark"}},
      {{kComSelect, kNavSelect, kNavSelect}, {}},
      {{kAtcSelect, kAtcSelect, kAdfSelect}, {"adf_selected_mark"}},
      {{kAdfSelect, kComSelect, kAtcSelect, kNavSelect, kComSelect},
       {"com_preset_frame", "com_selected_mark"}},
      // The right-end buttons and the tuning areas leave the selection alone.
      {{kAtcSelect, kComRight, kNavRight, kFarRight}, {"atc_selected_mark"}},
  };
  for (const Case& c : cases) {
    Radio g("radio_1");
    g.click(kDisplayToggle);
    // No draw happens between these clicks, so each one has to change the selection by itself;
    // only the final state is drawn and compared.
    for (Area a : c.clicks) g.click(a);
    g.gauge->cycle();
    EXPECT_EQ(shown(g), c.shown) << c.clicks.size() << " clicks";
  }
}

TEST(RadioScreen, SelectionKeptWhileScreenIsOff) {
  Radio g("radio_2");
  g.click(kDisplayToggle);
  g.click(kAdfSelect);
  g.gauge->cycle();
  EXPECT_EQ(shown(g), Names{"adf_selected_mark"});
  g.click(kDisplayToggle);
  g.gauge->cycle();
  EXPECT_EQ(shown(g), Names{});
  EXPECT_FALSE(g.hidden("radio_off_cover"));
  g.click(kUpperRight, Click::LeftHeld);  // still tunes the ADF
  // The list holds every event since loading, so this also shows that the screen switch and the
  // line selection send no key events of their own.
  EXPECT_EQ(g.events(), std::vector<ID32>{0x10072});
  g.click(kDisplayToggle);
  g.gauge->cycle();
  EXPECT_EQ(shown(g), Names{"adf_selected_mark"});
}

TEST(RadioScreen, BrightFlags) {
  Radio g("radio_1");
  g.click(kDisplayToggle);
  g.gauge->cycle();
  for (const auto& e : g.gauge->elements()) {
    if (e.kind == ElementKind::StaticImage) continue;
    SCOPED_TRACE(e.header->name);
    // The cover alone leaves the bright flag as it was loaded (off).
    EXPECT_EQ(g.bright(e.header->name), std::string(e.header->name) != "radio_off_cover");
  }
}

// Module state is zeroed by the first draw: what the clicks before it did is
// gone, and "display" is none of this module's business.
TEST(RadioScreen, FirstDrawResetsState) {
  // A plain LoadedGauge is needed here, because Radio would already have used up the first draw.
  paneltest::LoadedGauge g("radio_1");
  g.host.set_named("display", 7);
  g.gauge->click(kDisplayToggle.x, kDisplayToggle.y, Click::Left);
  g.gauge->click(kComSelect.x, kComSelect.y, Click::Left);
  g.gauge->cycle();
  g.gauge->cycle();
  EXPECT_FALSE(g.hidden("radio_off_cover"));
  EXPECT_TRUE(g.hidden("com_selected_mark"));
  g.host.clear_logs();
  // With no line selected a tuning area sends nothing. An event here would mean that the COM
  // selection made before the first draw had survived it.
  g.gauge->click(kUpperLeft.x, kUpperLeft.y, Click::Left);
  EXPECT_TRUE(g.host.key_events().empty());
  EXPECT_EQ(g.host.named("display"), 7);
  // Later draws leave the state alone.
  g.gauge->click(kDisplayToggle.x, kDisplayToggle.y, Click::Left);
  g.gauge->cycle();
  g.gauge->cycle();
  EXPECT_TRUE(g.hidden("radio_off_cover"));
}

// Key events and the click sound ------------------------------------------------

enum class Line { kNone, kCom, kNav, kAdf, kAtc };

// Callers must deal with kNone themselves: it falls through to the COM point, and clicking that
// would select a line instead of leaving none selected.
Area select_area(Line line) {
  switch (line) {
    case Line::kCom:
      return kComSelect;
    case Line::kNav:
      return kNavSelect;
    case Line::kAdf:
      return kAdfSelect;
    case Line::kAtc:
      return kAtcSelect;
    case Line::kNone:
      break;
  }
  return kComSelect;
}

TEST(RadioTuning, EventsBySelectedLine) {
  struct Case {
    const char* deliverable;
    Line line;
    // far left, upper left, upper right, far right, lower left, lower right (0: nothing)
    ID32 events[6];
  };
  const Case cases[] = {
      {"radio_1", Line::kNone, {0, 0, 0, 0, 0, 0}},
      {"radio_1", Line::kAdf, {0x10070, 0x10071, 0x10072, 0x1039e, 0, 0}},
      {"radio_1", Line::kAtc, {0x10073, 0x10074, 0x10075, 0x10076, 0, 0}},
      {"radio_1", Line::kCom, {0, 0x10065, 0x10067, 0, 0x10064, 0x10066}},
      {"radio_1", Line::kNav, {0, 0x10069, 0x1006b, 0, 0x10068, 0x1006a}},
      {"radio_2", Line::kNone, {0, 0, 0, 0, 0, 0}},
      {"radio_2", Line::kAdf, {0x10070, 0x10071, 0x10072, 0x1039e, 0, 0}},
      {"radio_2", Line::kAtc, {0x10073, 0x10074, 0x10075, 0x10076, 0, 0}},
      {"radio_2", Line::kCom, {0, 0x10385, 0x10388, 0, 0x10384, 0x10386}},
      {"radio_2", Line::kNav, {0, 0x1006d, 0x1006f, 0, 0x1006c, 0x1006e}},
  };
  // The order must match the columns of Case::events, as index i picks both the point and the
  // expected id. For COM on radio_1, index 1 is the upper left area and expects 0x10065, while
  // index 0, the far left, expects nothing.
  const Area areas[] = {kFarLeft, kUpperLeft, kUpperRight, kFarRight, kLowerLeft, kLowerRight};
  for (const Case& c : cases) {
    Radio g(c.deliverable);
    g.click(kDisplayToggle);
    if (c.line != Line::kNone) g.click(select_area(c.line));
    for (std::size_t i = 0; i < std::size(areas); ++i) {
      SCOPED_TRACE(std::string(c.deliverable) + " line " +
                   std::to_string(static_cast<int>(c.line)) + " area " + std::to_string(i));
      // Both a single click and a held button reach the tuning areas.
      for (Click kind : {Click::Left, Click::LeftHeld}) {
        // Cleared before every click, so that the event and sound checks below see this click
        // alone and not the one sent for the other click kind.
        g.host.clear_logs();
        g.click(areas[i], kind);
        EXPECT_EQ(g.events(),
                  c.events[i] == 0 ? std::vector<ID32>{} : std::vector<ID32>{c.events[i]});
        for (const auto& k : g.host.key_events()) EXPECT_EQ(k.arg, 0u);
        // The sound is expected even where the event is 0: a tuning area that has nothing to do
        // for the selected line still clicks once.
        EXPECT_EQ(g.host.sounds().size(), 1u);
      }
    }
  }
}

TEST(RadioTuning, RightEndButtonsIgnoreState) {
  struct Case {
    const char* deliverable;
    ID32 com;
    ID32 nav;
  };
  for (Case c : {Case{"radio_1", 0x10344, 0x10390}, Case{"radio_2", 0x1038c, 0x10394}}) {
    SCOPED_TRACE(c.deliverable);
    Radio g(c.deliverable);
    g.click(kComRight);  // screen off, nothing selected
    g.click(kNavRight);
    g.click(kDisplayToggle);
    g.click(kAdfSelect);
    g.click(kComRight);
    g.click(kNavRight);
    // The first pair was sent with the screen off and nothing selected, the second with the screen
    // on and ADF selected, and the ids are the same. The extra parentheses keep the preprocessor
    // from splitting the braced list at its commas.
    EXPECT_EQ(g.events(), (std::vector<ID32>{c.com, c.nav, c.com, c.nav}));
    // Not repeated while held.
    g.host.clear_logs();
    g.click(kComRight, Click::LeftHeld);
    g.click(kAdfSelect, Click::LeftHeld);
    EXPECT_TRUE(g.host.key_events().empty());
    EXPECT_TRUE(g.host.sounds().empty());
  }
}

TEST(RadioTuning, EveryClickPlaysTheSoundOnce) {
  // One point for each of the 13 child rectangles. A new clickable area has to be added here too,
  // or its sound goes unchecked.
  const Area all[] = {kComSelect, kNavSelect, kDisplayToggle, kComRight,   kNavRight,
                      kAdfSelect, kFarLeft,   kUpperLeft,     kUpperRight, kFarRight,
                      kAtcSelect, kLowerLeft, kLowerRight};
  Radio g("radio_1");
  for (Area a : all) {
    g.host.clear_logs();
    g.click(a);
    // Fatal on purpose, since the lines below index the first sound and would read past an empty
    // log.
    ASSERT_EQ(g.host.sounds().size(), 1u) << a.x << "," << a.y;
    EXPECT_EQ(g.host.sounds()[0].file, "sound\\CLICK.WAV");
    EXPECT_EQ(g.host.sounds()[0].flags, 0x20001u);
  }
  // Outside every area: nothing.
  g.host.clear_logs();
  // Column 60 lies between the left boxes, which end at x 18, and the right ones, which start at x
  // 121.
  g.gauge->click(60, 60, Click::Left);
  EXPECT_TRUE(g.host.sounds().empty());
}

// Readouts ------------------------------------------------------------------------

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(RadioReadouts, BcdFrequencies) {
  struct Case {
    double value;
    const char* text;
  };
  // Each of the low four nibbles is one decimal digit behind a fixed leading 1: 0x1895 gives 1,
  // 18, a point and 95. The result is shown with two decimals, so 110.105 becomes 110.11 and
  // 11515.1515 becomes 11515.15. NaN, the infinities and values too large for an integer read as
  // 0, hence 100.00.
  const Case cases[] = {
      {0x1895, "118.95"},       {0x3697, "136.97"},
      {0x0000, "100.00"},       {0x51895, "118.95"},  // above the four digits: not used
      {0x1895 + 0.9, "118.95"},                       // fractions drop
      {0x10A5, "110.11"},  // a nibble above 9 prints as two digits: 110.105
      {-1.0, "11515.15"},  // low 32 bits: all nibbles 15
      {kNaN, "100.00"},         {kInf, "100.00"},
      {-kInf, "100.00"},        {1e300, "100.00"},
  };
  const char* readouts[] = {"com_active_readout", "com_preset_readout", "nav_active_readout",
                            "nav_preset_readout"};
  for (const char* deliverable : kBoth) {
    Radio g(deliverable);
    for (const Case& c : cases) {
      // The token comes from the loaded record, so the same cases serve both panels although their
      // tokens differ.
      for (const char* r : readouts) g.host.set_var(g.string(r).source[0].token, c.value);
      g.gauge->cycle();
      for (const char* r : readouts) {
        SCOPED_TRACE(std::string(deliverable) + " " + r + " " + c.text);
        EXPECT_EQ(g.text(r), c.text);
        EXPECT_EQ(g.value(r), 13.0);
        // The screen is never switched on in this test. The readouts stay visible and up to date
        // all the same, because switching off only lays the cover over them.
        EXPECT_FALSE(g.hidden(r));
      }
    }
  }
}

TEST(RadioReadouts, AdfFrequency) {
  struct Case {
    double frequency;  // token 16
    double extra;      // token 18
    const char* text;
  };
  // The digits come from two variables: bits 8 to 11 of the extra value give the thousands, the
  // low three nibbles of the frequency the next three digits, and the lowest nibble of the extra
  // value the tenths. So 0x0345 with 0x0105 reads 1, 345 and 5. Leading zeros are dropped, giving
  // 345.0 rather than 0345.0, and with every digit at 15 the tenths come out as 0.
  const Case cases[] = {
      {0x0345, 0x0105, "1345.5"},     {0x0345, 0x0000, "345.0"},
      {0x7345, 0x0105, "1345.5"},  // bits 12 to 15 of the frequency are not used
      {0x0345, 0xF0F5, "345.5"},   // nor bits 4 to 7 and 12 on of the extra digits
      {0x0FFF, 0x0F0F, "15151515.0"}, {kNaN, kInf, "0.0"},
      {1e300, -1e300, "0.0"},
  };
  Radio g("radio_1");
  for (const Case& c : cases) {
    g.host.set_var(16, c.frequency);
    g.host.set_var(18, c.extra);
    g.gauge->cycle();
    EXPECT_EQ(g.text("adf_readout"), c.text);
    EXPECT_EQ(g.value("adf_readout"), 13.0);
  }
}

TEST(RadioReadouts, AtcCode) {
  struct Case {
    double code;
    const char* text;
  };
  // The four digits are printed as a number, so 0x0042 loses its leading zeros. Only the low 16
  // bits count: 0x17700 reads as 7700, and -65536 + 0x7000 is 0xFFFF7000 in 32 bits, which reads
  // as 7000.
  const Case cases[] = {
      {0x1200, "1200"},     {0x0042, "42"},    {0x7700, "7700"}, {0x0000, "0"},
      {0xFFFF, "15151515"}, {0x17700, "7700"}, {kNaN, "0"},      {-65536.0 + 0x7000, "7000"},
  };
  Radio g("radio_2");
  for (const Case& c : cases) {
    g.host.set_var(38, c.code);
    g.gauge->cycle();
    EXPECT_EQ(g.text("atc_code_readout"), c.text);
    EXPECT_EQ(g.value("atc_code_readout"), 13.0);
  }
}

// The road of a click: the COM line tuned on radio_1 shows on the next cycle.
TEST(RadioReadouts, TunedFrequencyShowsNextCycle) {
  Radio g("radio_1");
  g.host.set_var(23, 0x1895);
  g.click(kDisplayToggle);
  g.click(kComSelect);
  g.click(kUpperLeft);
  ASSERT_EQ(g.events(), std::vector<ID32>{0x10065});
  // The panel only sends the event and doesn't change the frequency itself. The test plays the
  // host's part by writing token 23, the one radio_1's active COM readout shows, and the new text
  // appears with the next draw.
  g.host.set_var(23, 0x1995);  // the host's action
  g.gauge->cycle();
  EXPECT_EQ(g.text("com_active_readout"), "119.95");
}

}  // namespace
