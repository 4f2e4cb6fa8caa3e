// Readouts at realistic values keep their letters inside their boxes and clear
// of every other text of the gauge. The renderer reports where each string's
// letters land (string_ink), so the check needs no pixel inspection.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "gauge_fixture.h"
#include "panelhost/flight.h"
#include "panelhost/render.h"

namespace {

using paneltest::LoadedGauge;
using Vars = std::vector<std::pair<std::uint32_t, double>>;

// Host encodings of positions.
double lat_metres(double degrees) { return degrees / 360.0 * 40007000.0; }
double lon_units(double degrees) { return degrees / 360.0 * std::ldexp(1.0, 48); }
double wp_lon_units(double degrees) { return degrees * 11930464.0; }

// Cruise at FL240 with the screens on: the state of the default panel's picture.
const Vars kCruise = {
    {61, 250},     {74, 24000},    {75, 1013.2},     {76, 29.92},   {78, 2.5},    {80, -5},
    {69, 3},       {83, 137},      {67, 1},          {81, 137},     {107, 140},   {854, 137},
    {344, 290},    {343, 35},      {106, 1},         {105, 1},      {103, 1},     {123, 1},
    {108, 1},      {792, 1},       {793, 2.5},       {794, -5},     {65, 0},      {848, 0},
    {829, 7315},   {2, 38400},     {800, -33},       {350, -0.07},  {24, 0x1095}, {27, 0x1230},
    {31, 42.5},    {35, 18.2},     {49, 300},        {58, 300},     {23, 0x1895}, {617, 0x1212},
    {872, 0x1150}, {870, 0x1265},  {871, 0x1355},    {873, 0x1135}, {16, 0x352},  {38, 0x2000},
    {3, 14},       {4, 25},        {5, 40},          {6, 13},       {7, 25},      {71, 5113000},
    {72, -9.5e12}, {840, 5240000}, {841, -95000000}, {624, 85.2},   {643, 85.0},  {625, 92.1},
    {644, 92.3},   {631, 1842},    {650, 1836},      {561, 654},    {571, 656},   {562, 8640},
    {572, 8496},   {626, 80},      {645, 79},        {638, 1150},   {657, 1140},  {304, 5200},
    {303, 5150},   {567, 640},     {577, 655},       {341, 22},     {323, 0},     {324, 0},
    {332, 0},      {328, 0},       {376, 2},         {377, 2},      {868, 2}};

// The widest readouts a flight gives: three-digit longitudes, high and cold
// cruise, full power, full tanks, the end of every frequency band, the last
// minute of the day.
const Vars kWide = {{71, lat_metres(-89.999)},
                    {72, lon_units(-179.999)},
                    {840, lat_metres(88.5)},
                    {841, wp_lon_units(-178.75)},
                    {829, 12500},
                    {2, 0},
                    {74, 41000},
                    {61, 340},
                    {65, -6000},
                    {75, 1050},
                    {76, 31.00},
                    {80, 45},
                    {78, -20},
                    {83, 359},
                    {81, 359},
                    {107, 358},
                    {854, 359},
                    {344, 359},
                    {343, 150},
                    {350, -0.22},
                    {800, -57},
                    {3, 23},
                    {4, 59},
                    {5, 59},
                    {6, 23},
                    {7, 59},
                    {31, 199.9},
                    {35, 199.9},
                    {624, 102.5},
                    {643, 102.5},
                    {625, 101.8},
                    {644, 101.8},
                    {631, 2000},
                    {650, 2000},
                    {561, 760},
                    {571, 760},
                    {562, 14400},
                    {572, 14400},
                    {626, 100},
                    {645, 100},
                    {638, 3500},
                    {657, 3500},
                    {304, 9999},
                    {303, 9999},
                    {24, 0x1795},
                    {27, 0x1795},
                    {23, 0x3697},
                    {617, 0x3697},
                    {16, 0x1799},
                    {38, 0x7777},
                    {567, 999},
                    {577, 999},
                    {341, 45},
                    {328, 16383},
                    {332, 16383}};

// Low and negative readouts: the equator and the prime meridian, below sea
// level, climbing hard, cold day on the ground.
const Vars kLow = {{71, lat_metres(0.01)},
                   {72, lon_units(0.01)},
                   {840, lat_metres(-0.5)},
                   {841, wp_lon_units(0.5)},
                   {829, -100},
                   {2, -100 * 256},
                   {74, -1000},
                   {61, 40},
                   {65, 6000},
                   {75, 948},
                   {76, 28.00},
                   {80, -45},
                   {78, 20},
                   {83, 0},
                   {81, 0},
                   {107, 0},
                   {854, 0},
                   {344, 0},
                   {343, 0},
                   {350, 0.2},
                   {800, -40},
                   {3, 0},
                   {4, 0},
                   {5, 0},
                   {6, 0},
                   {7, 0},
                   {31, 0},
                   {35, 0.1},
                   {624, 0},
                   {643, 0},
                   {625, 0},
                   {644, 0},
                   {631, 0},
                   {650, 0},
                   {561, 400},
                   {571, 400},
                   {562, 0},
                   {572, 0},
                   {626, 0},
                   {645, 0},
                   {638, 0},
                   {657, 0},
                   {304, 0},
                   {303, 0},
                   {24, 0x0800},
                   {27, 0x0800},
                   {23, 0x1800},
                   {617, 0x1800},
                   {16, 0x0100},
                   {38, 0x0000},
                   {567, -40},
                   {577, -40},
                   {341, -10}};

struct Case {
  const char* name;
  const Vars* vars;
};
const Case kCases[] = {{"cruise", &kCruise}, {"wide", &kWide}, {"low", &kLow}};

// Clicks that switch a module's own screen on (after its first draw).
std::vector<std::pair<int, int>> screen_on_clicks(const std::string& deliverable) {
  if (deliverable == "position_display") return {{10, 5}};
  // The radios: screen on, then each line selected in turn is checked too; the
  // last one (ADF) stays selected.
  if (deliverable == "radio_1" || deliverable == "radio_2") return {{155, 5}, {5, 78}};
  return {};
}

struct Placed {
  std::string name;
  std::string text;
  double box_x0, box_y0, box_x1, box_y1;
  panelhost::render::TextInk ink;
};

std::vector<Placed> visible_texts(const LoadedGauge& g) {
  std::vector<Placed> out;
  for (const auto& e : g.gauge->elements()) {
    if (e.kind != panelhost::ElementKind::String) continue;
    if ((e.header->image_flags & IMAGE_HIDDEN) != 0) continue;
    const auto& s = *reinterpret_cast<const ELEMENT_STRING*>(e.header);
    const std::string text(e.text.data(), strnlen(e.text.data(), e.text.size()));
    auto ink = panelhost::render::string_ink(s, text);
    if (!ink) continue;
    const double x = e.header->position.x;
    const double y = e.header->position.y;
    out.push_back({e.header->name != nullptr ? e.header->name : "?",
                   text,
                   x,
                   y,
                   x + s.box.x,
                   y + s.box.y,
                   {x + ink->x0, y + ink->y0, x + ink->x1, y + ink->y1}});
  }
  return out;
}

std::string describe(const Placed& p) {
  std::ostringstream s;
  s << p.name << " \"" << p.text << "\" ink " << p.ink.x0 << "," << p.ink.y0 << " to " << p.ink.x1
    << "," << p.ink.y1;
  return s.str();
}

// Letters may touch their box edge by a fraction of a pixel of anti-aliasing.
constexpr double kSlack = 0.25;
// Two texts closer than this read as one.
constexpr double kGap = 1.0;

// Every visible text inside its box and clear of every other one.
void expect_texts_fit(const LoadedGauge& g) {
  const std::vector<Placed> texts = visible_texts(g);
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const Placed& a = texts[i];
    EXPECT_TRUE(a.ink.x0 >= a.box_x0 - kSlack && a.ink.x1 <= a.box_x1 + kSlack &&
                a.ink.y0 >= a.box_y0 - kSlack && a.ink.y1 <= a.box_y1 + kSlack)
        << describe(a) << " leaves its box " << a.box_x0 << "," << a.box_y0 << " to " << a.box_x1
        << "," << a.box_y1;
    for (std::size_t j = i + 1; j < texts.size(); ++j) {
      const Placed& b = texts[j];
      // Texts whose boxes share their top-left corner are alternatives for one
      // place (red and yellow forms of a message, a readout and its low-value
      // form); where their conditions overlap, both show by design.
      if (a.box_x0 == b.box_x0 && a.box_y0 == b.box_y0) continue;
      const bool apart = a.ink.x1 + kGap <= b.ink.x0 || b.ink.x1 + kGap <= a.ink.x0 ||
                         a.ink.y1 + kGap <= b.ink.y0 || b.ink.y1 + kGap <= a.ink.y0;
      EXPECT_TRUE(apart) << describe(a) << " runs into " << describe(b);
    }
  }
}

// A gauge whose screen is switched on after its first draw.
void switch_on(LoadedGauge& g, const std::string& deliverable) {
  g.host.set_named("display", 0);
  g.gauge->cycle();
  for (auto [x, y] : screen_on_clicks(deliverable)) g.gauge->click(x, y, panelhost::Click::Left);
  g.host.set_named("display", 1);
}

class TextFit : public testing::TestWithParam<const char*> {};

TEST_P(TextFit, RealisticTextsStayInTheirBoxesAndApart) {
  const std::string deliverable = GetParam();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    LoadedGauge g(deliverable);
    for (auto [token, value] : kCruise) g.host.set_var(token, value);
    for (auto [token, value] : *c.vars) g.host.set_var(token, value);
    switch_on(g, deliverable);
    g.gauge->cycle();
    expect_texts_fit(g);
  }
}

// The built-in flights, sampled every few seconds from start to end.
TEST_P(TextFit, BuiltInFlightsKeepTextsApart) {
  const std::string deliverable = GetParam();
  for (std::string_view name : panelhost::builtin_flight_names()) {
    const panelhost::Flight flight = panelhost::builtin_flight(name);
    LoadedGauge g(deliverable);
    switch_on(g, deliverable);
    const double end = flight.duration();
    for (double t = 0; t <= end + 1e-9; t += std::max(1.0, end / 60)) {
      SCOPED_TRACE(std::string(name) + " at " + std::to_string(t) + " s");
      for (auto [token, value] : flight.values_at(t)) g.host.set_var(token, value);
      g.gauge->cycle();
      expect_texts_fit(g);
      if (HasFailure()) return;  // one frame's report is enough
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Gauges, TextFit,
                         testing::Values("eicas_upper", "eicas_lower", "pfd", "nav_display",
                                         "radio_1", "radio_2", "position_display", "standby_combi"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           return std::string(info.param);
                         });

// The ink a string reports is where the renderer puts its letters.
TEST(TextFit, ReportedInkIsWhereTheLettersAreDrawn) {
  ELEMENT_STRING s{};
  s.header.element_type = ELEMENT_TYPE_STRING;
  s.header.resource_id = NO_BITMAP;
  s.header.position = {5, 7};
  s.header.image_flags = IMAGE_FLAGS_AT_LOAD | IMAGE_BRIGHT;
  s.box = {80, 20};
  s.text_color = 0xFFFFFF;
  std::strcpy(s.font_face, "Arial");
  s.font_weight = 500;
  for (FLAGS32 flags : {0x4240u, 0x4241u, 0x4246u, 0x4229u}) {
    SCOPED_TRACE(flags);
    s.draw_text_flags = flags;
    panelhost::ElementState state;
    state.header = &s.header;
    state.kind = panelhost::ElementKind::String;
    std::strcpy(state.text.data(), "W179 59");
    panelhost::render::Canvas canvas(100, 40);
    panelhost::render::GaugeRenderer r([](std::uint32_t) { return nullptr; });
    r.draw(canvas, {&state, 1}, 100, 40, {}, {});
    int x0 = 1000, y0 = 1000, x1 = -1, y1 = -1;
    for (int y = 0; y < canvas.height(); ++y) {
      for (int x = 0; x < canvas.width(); ++x) {
        if (canvas.alpha(x, y) < 64) continue;
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x + 1);
        y1 = std::max(y1, y + 1);
      }
    }
    auto ink = panelhost::render::string_ink(s, "W179 59");
    ASSERT_TRUE(ink.has_value());
    EXPECT_NEAR(ink->x0 + 5, x0, 1.0);
    EXPECT_NEAR(ink->x1 + 5, x1, 1.0);
    EXPECT_NEAR(ink->y0 + 7, y0, 1.0);
    EXPECT_NEAR(ink->y1 + 7, y1, 1.0);
  }
  EXPECT_FALSE(panelhost::render::string_ink(s, "").has_value());
  EXPECT_FALSE(panelhost::render::string_ink(s, "   ").has_value());
}

}  // namespace
