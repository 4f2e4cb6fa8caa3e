/*
 * Reads screen layouts from text and works out view shapes: the pixel size of a picture and the
 * position and scale of the gauges in it. parse_screens checks syntax and limits without knowing
 * the panel; check_screens then compares the gauge names with the gauges the panel holds.
 * panel_view, gauge_view and screen_view each build a ViewShape, with capped_scale holding the
 * picture to the side and pixel limits, and ViewShape::key writes that shape out as text. Nothing
 * is kept between calls, and bad input ends in a HostError.
 */
#include "panelhost/serve/views.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

#include "panelhost/error.h"
#include "panelhost/files.h"
#include "panelhost/quote.h"

namespace panelhost::serve {

namespace {

// The messages in parse_screens spell out 64 and 32 as text, so a change to either screen limit
// needs a change there too.
constexpr std::size_t kMaxScreens = 64;
constexpr std::size_t kMaxScreenGauges = 32;
constexpr std::size_t kMaxName = 32;

// The words are views into `line` and last only as long as its text. A carriage return counts as a
// blank, so files with CRLF line ends split the same way.
std::vector<std::string_view> words(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    const std::size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    // After trailing blanks `start` is already at the end, and this test keeps an empty word out.
    if (i > start) out.push_back(line.substr(start, i - start));
  }
  return out;
}

bool good_name(std::string_view name) {
  if (name.empty() || name.size() > kMaxName) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
  });
}

// The whole word must be a number: "12px" fails, though `out` then already holds 12. from_chars
// also accepts "inf" and "nan", which the last test turns away.
bool number(std::string_view text, double& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size() && std::isfinite(out);
}

// Four decimals decide when two values count as the same: 0.33333 and 0.33334 both give " 0.3333".
void append(std::string& key, double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, " %.4f", v);
  key += buf;
}

// Picture pixels per unit for `w` x `h` units shown in `width` x `height`.
double fit_scale(double w, double h, int width, int height) {
  // The smaller ratio keeps both sides inside: 200 x 100 units in 400 x 300 pixels give min(2, 3)
  // = 2.
  return std::min(width / w, height / h);
}

// A gauge fitted into a box of the picture, centred, on whole pixels.
ViewItem place(std::size_t index, const GaugeInfo& g, double x, double y, double w, double h) {
  // One factor for both sides keeps the gauge's proportions. A 100 x 50 gauge in a 200 x 200 box
  // at 0, 0 gets min(2, 4) = 2, so it is drawn 200 x 100 with its top at 50.
  const double s = std::min(w / g.width, h / g.height);
  const double gw = g.width * s;
  const double gh = g.height * s;
  ViewItem item;
  item.gauge = index;
  item.x = std::floor(x + (w - gw) / 2);
  item.y = std::floor(y + (h - gh) / 2);
  // The item's scale is relative to the gauge's area size, not its width and height, so the two
  // axes may differ.
  item.scale_x = gw / g.area_width;
  item.scale_y = gh / g.area_height;
  return item;
}

int clamp_side(int v) { return std::clamp(v, 1, kMaxViewSide); }

}  // namespace

// The label is left out, so views that differ only in their label share a key. The items are
// written in order, so the same items in another order give another key.
std::string ViewShape::key() const {
  std::string key = panel ? "panel" : "items";
  append(key, scale);
  key += " " + std::to_string(width) + "x" + std::to_string(height);
  for (const auto& i : items) {
    key += " #" + std::to_string(i.gauge);
    append(key, i.x);
    append(key, i.y);
    append(key, i.scale_x);
    append(key, i.scale_y);
  }
  return key;
}

std::vector<Screen> parse_screens(std::string_view text, const std::string& file) {
  std::vector<Screen> screens;
  int line_no = 0;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // The last line may lack a newline; removing nl + 1 characters would then be wrong, as nl is
    // npos.
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    ++line_no;
    if (const auto hash = line.find('#'); hash != std::string_view::npos)
      line = line.substr(0, hash);
    const auto w = words(line);
    if (w.empty()) continue;
    // This always throws, so the code after each check can rely on what was checked.
    auto fail = [&](const std::string& what) {
      throw HostError(file + ":" + std::to_string(line_no) + ": " + what);
    };
    // The keyword is tested first, so a line that starts with "screen" is never read as a gauge.
    if (w[0] == "screen") {
      if (w.size() < 2 || w.size() > 3 || (w.size() == 3 && w[2] != "fit")) {
        fail("expected 'screen NAME' or 'screen NAME fit'");
      }
      if (!good_name(w[1])) fail("bad screen name " + quote(w[1]) + ": letters, digits, -, _, .");
      for (const auto& s : screens) {
        if (s.name == w[1]) fail("a second screen " + quote(w[1]));
      }
      if (screens.size() >= kMaxScreens) fail("more than 64 screens");
      screens.push_back({std::string(w[1]), line_no, w.size() == 3, {}});
      continue;
    }
    // This must come before back(), which is undefined on an empty vector.
    if (screens.empty()) fail("a gauge before the first 'screen NAME' line");
    Screen& s = screens.back();
    if (!good_name(w[0])) fail("bad gauge name " + quote(w[0]));
    if (s.gauges.size() >= kMaxScreenGauges) fail("more than 32 gauges on a screen");
    ScreenGauge g;
    g.entry = std::string(w[0]);
    g.line = line_no;
    if (s.fit) {
      if (w.size() != 1) fail("screen '" + s.name + "' is laid out to fit: name its gauges alone");
    } else {
      // The word count is tested first, so w[1] to w[4] are read only when they exist.
      if (w.size() != 5 || !number(w[1], g.x) || !number(w[2], g.y) || !number(w[3], g.width) ||
          !number(w[4], g.height)) {
        fail("expected 'GAUGE X Y WIDTH HEIGHT' (or 'screen " + s.name + " fit')");
      }
      if (g.x < 0 || g.y < 0 || !(g.width > 0) || !(g.height > 0) || g.x + g.width > 1e6 ||
          g.y + g.height > 1e6) {
        fail("the place must be at or right of and below 0, 0 with a size above 0");
      }
    }
    s.gauges.push_back(std::move(g));
  }
  // Whether a screen stays empty is known only once its last line has been read, hence a pass at
  // the end that reports the line of the screen itself. Text without any screen gives an empty
  // list, not an error.
  for (const auto& s : screens) {
    if (s.gauges.empty()) {
      throw HostError(file + ":" + std::to_string(s.line) + ": screen '" + s.name +
                      "' shows no gauge");
    }
  }
  return screens;
}

std::vector<Screen> read_screens(const std::filesystem::path& file) {
  return parse_screens(read_input_file(file, "layout file", 1u << 20), file.string());
}

std::vector<Screen> builtin_screens() {
  return parse_screens(builtin_screens_text(), "panels/default/screens.cfg (built in)");
}

// Stops at the first unknown gauge, naming its layout line and listing what the panel does hold.
void check_screens(std::span<const Screen> screens, std::span<const GaugeInfo> gauges,
                   const std::string& file) {
  for (const auto& s : screens) {
    for (const auto& g : s.gauges) {
      const bool known = std::any_of(gauges.begin(), gauges.end(),
                                     [&](const GaugeInfo& i) { return i.entry == g.entry; });
      if (!known) {
        std::string list;
        for (const auto& i : gauges) list += (list.empty() ? "" : ", ") + i.entry;
        throw HostError(file + ":" + std::to_string(g.line) + ": the panel has no gauge " +
                        quote(g.entry) + " (it holds " + list + ")");
      }
    }
  }
}

// Gives 0 for sizes or scales that cannot be used; the negated comparisons catch NaN as well.
double capped_scale(double w, double h, double scale) {
  if (!(w > 0) || !(h > 0) || !std::isfinite(scale) || !(scale > 0)) return 0;
  double s = std::min({scale, kMaxViewSide / w, kMaxViewSide / h});
  // Solves w*s * h*s = limit for s. With a limit of 1,000,000 pixels, 2000 x 2000 units would get
  // sqrt(0.25) = 0.5. This only ever lowers s, so the side limits still hold.
  if (w * s * h * s > kMaxViewPixels) s = std::sqrt(kMaxViewPixels / (w * h));
  return s;
}

ViewShape panel_view(int w, int h, double scale, double max_scale) {
  ViewShape v;
  v.label = "panel";
  v.panel = true;
  // The inner max keeps the upper bound from falling below 0.25, since clamp is undefined when its
  // bounds are reversed.
  double s = std::isfinite(scale) ? std::clamp(scale, 0.25, std::max(0.25, max_scale)) : 1;
  v.scale = capped_scale(w, h, s);
  v.width = clamp_side(static_cast<int>(std::lround(w * v.scale)));
  v.height = clamp_side(static_cast<int>(std::lround(h * v.scale)));
  return v;
}

// `gauge` must be a valid index into `gauges`; it is not checked here.
ViewShape gauge_view(std::span<const GaugeInfo> gauges, std::size_t gauge, int width, int height) {
  const GaugeInfo& g = gauges[gauge];
  width = clamp_side(width);
  height = clamp_side(height);
  const double s = capped_scale(g.width, g.height, fit_scale(g.width, g.height, width, height));
  ViewShape v;
  v.label = "gauge " + g.entry;
  v.panel = false;
  v.scale = s;
  v.width = clamp_side(static_cast<int>(std::lround(g.width * s)));
  v.height = clamp_side(static_cast<int>(std::lround(g.height * s)));
  ViewItem item;
  item.gauge = gauge;
  // Taken from the rounded picture size so that the gauge fills it exactly: 100 x 33 units at 1.5
  // give a height of 49.5, rounded to 50, and scale_y uses the 50.
  item.scale_x = v.width / static_cast<double>(g.area_width);
  item.scale_y = v.height / static_cast<double>(g.area_height);
  v.items.push_back(item);
  return v;
}

ViewShape screen_view(const Screen& screen, std::span<const GaugeInfo> gauges, int width,
                      int height) {
  auto index = [&](const std::string& entry) {
    for (std::size_t i = 0; i < gauges.size(); ++i) {
      if (gauges[i].entry == entry) return i;
    }
    throw HostError("the panel has no gauge " + quote(entry));
  };
  width = clamp_side(width);
  height = clamp_side(height);
  ViewShape v;
  v.label = "screen " + screen.name;
  v.panel = false;
  if (!screen.fit) {
    double uw = 0;
    double uh = 0;
    for (const auto& g : screen.gauges) {
      // The layout reaches from 0, 0 to the furthest right and bottom edges. Gauges of 100 x 100
      // at 0, 0 and 200 x 100 at 100, 0 span 300 x 100, so a 600 x 600 request gives scale 2 and a
      // 600 x 200 picture.
      uw = std::max(uw, g.x + g.width);
      uh = std::max(uh, g.y + g.height);
    }
    const double s = capped_scale(uw, uh, fit_scale(uw, uh, width, height));
    v.scale = s;
    v.width = clamp_side(static_cast<int>(std::lround(uw * s)));
    v.height = clamp_side(static_cast<int>(std::lround(uh * s)));
    for (const auto& g : screen.gauges) {
      const std::size_t i = index(g.entry);
      v.items.push_back(place(i, gauges[i], g.x * s, g.y * s, g.width * s, g.height * s));
    }
    return v;
  }
  // Fitted: the grid of columns x rows that gives the gauges the most area,
  // each as large as its cell allows, in the order given, row by row.
  const double s = capped_scale(width, height, 1);
  const double pw = std::floor(width * s);
  const double ph = std::floor(height * s);
  v.scale = 1;
  v.width = clamp_side(static_cast<int>(pw));
  v.height = clamp_side(static_cast<int>(ph));
  const std::size_t n = screen.gauges.size();
  std::size_t best_cols = 1;
  double best_area = -1;
  // Two 100 x 100 gauges in 400 x 200: one column has cells of 400 x 100 and an area of 20,000,
  // two columns have cells of 200 x 200 and 80,000, so two win.
  for (std::size_t cols = 1; cols <= n; ++cols) {
    const std::size_t rows = (n + cols - 1) / cols;
    const double cw = pw / cols;
    const double ch = ph / rows;
    double area = 0;
    for (const auto& g : screen.gauges) {
      const GaugeInfo& info = gauges[index(g.entry)];
      const double f = std::min(cw / info.width, ch / info.height);
      area += info.width * f * info.height * f;
    }
    // The small margin keeps rounding noise from deciding; on a tie the grid with fewer columns
    // stays.
    if (area > best_area + 1e-6) {
      best_area = area;
      best_cols = cols;
    }
  }
  const std::size_t rows = (n + best_cols - 1) / best_cols;
  const double cw = pw / best_cols;
  const double ch = ph / rows;
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t i = index(screen.gauges[k].entry);
    // With two columns, gauge 3 lands in column 1 of row 1. A last row that is not full leaves its
    // free cells at the right.
    const double cx = static_cast<double>(k % best_cols) * cw;
    const double cy = static_cast<double>(k / best_cols) * ch;
    v.items.push_back(place(i, gauges[i], cx, cy, cw, ch));
  }
  return v;
}

}  // namespace panelhost::serve
