/*
 * Reads panel.cfg text into window and gauge settings, loads one window's gauges into a host,
 * routes clicks to them and draws the whole as one picture. The parser sorts gauges by number, and
 * that order then serves as loading, cycling and drawing order, so clicks search it backwards.
 * Drawing uses the element states left by the last cycle. The cached path builds a picture in
 * three steps, background, fixed leading elements, then the rest, and keeps each step so that a
 * new frame repeats only what changed. The fixed elements are worked out again whenever gauges are
 * replaced.
 */
#include "panelhost/panel.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "panelhost/error.h"
#include "panelhost/files.h"
#include "panelhost/module.h"
#include "panelhost/quote.h"

namespace panelhost::render {

namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool iequals(std::string_view a, std::string_view b) { return lower(a) == lower(b); }

// A file name relative to the panel's folder that stays inside it: no root,
// drive or `..`, no control characters ('/' and '\\' both separate folders).
bool inside_folder(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.front() == '\\') return false;
  if (name.find(':') != std::string_view::npos) return false;
  std::size_t start = 0;
  while (true) {
    const auto end = name.find_first_of("/\\", start);
    const auto part = name.substr(start, end == std::string_view::npos ? end : end - start);
    // A doubled or trailing separator leaves an empty part, so "art/" is refused just like
    // "art/../x.bmp".
    if (part.empty() || part == "." || part == "..") return false;
    for (char c : part) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return false;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return true;
}

// "prefix" followed by 1 to 3 digits; the number, or -1.
int numbered(std::string_view key, std::string_view prefix) {
  // The limit of three digits keeps the number at 999 or less, so the sum below cannot overflow.
  // Leading zeros do not matter: "gauge7" and "gauge07" both give 7.
  if (key.size() <= prefix.size() || key.size() > prefix.size() + 3) return -1;
  if (!iequals(key.substr(0, prefix.size()), prefix)) return -1;
  int n = 0;
  for (char c : key.substr(prefix.size())) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    auto pos = s.find(sep, start);
    // At the last part pos is npos, and substr cuts the oversized length at the end of the text.
    // Empty parts are kept, so "1,,2" gives three parts and callers can check the count.
    out.push_back(trim(s.substr(start, pos - start)));
    if (pos == std::string_view::npos) break;
    start = pos + 1;
  }
  return out;
}

// Takes a whole decimal number and nothing after it: "12px" fails, although out may already hold
// 12 then, so the result must be checked before out is used. from_chars does not accept a leading
// plus sign, hence its removal.
bool parse_int(std::string_view s, int& out) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && end == s.data() + s.size() && !s.empty();
}

// Serves for one text: run() hands over one line at a time, a section header switches kind_, and
// the keys that follow are read by that kind. Titles are collected apart, as they may stand before
// or after the windows they name, and are joined to them at the end.
class Parser {
 public:
  Parser(std::string_view text, const std::string& file) : text_(text) { config_.file = file; }

  PanelConfig run() {
    std::size_t start = 0;
    // With <= a text that ends in a newline gives one last empty line, and an empty text gives a
    // single one; both are skipped as blank.
    while (start <= text_.size()) {
      auto nl = text_.find('\n', start);
      ++line_;
      line(text_.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
      if (nl == std::string_view::npos) break;
      start = nl + 1;
    }
    if (config_.windows.empty()) {
      throw HostError(config_.file + ": no [WindowNN] section: a panel needs at least one window");
    }
    for (auto& w : config_.windows) {
      // Zero can stand for "not given" because size_mm= accepts only 1 and up.
      if (w.width == 0) {
        throw HostError(where(w.line) + "[" + w.section + "] has no size_mm=WIDTH,HEIGHT");
      }
      std::stable_sort(w.gauges.begin(), w.gauges.end(),
                       [](const auto& a, const auto& b) { return a.number < b.number; });
      // Titles are matched by number and not by spelling, so Window0=Main names [Window00].
      if (auto t = titles_.find(numbered(w.section, "window")); t != titles_.end()) {
        w.title = t->second;
      }
    }
    // The window index given to Panel is a position in this order, not the number in the name:
    // with [Window00] and [Window02] in the file, index 1 is Window02.
    std::stable_sort(config_.windows.begin(), config_.windows.end(),
                     [](const auto& a, const auto& b) {
                       return numbered(a.section, "window") < numbered(b.section, "window");
                     });
    return config_;
  }

 private:
  std::string where(int line) const { return config_.file + ":" + std::to_string(line) + ": "; }
  [[noreturn]] void fail(const std::string& what) const { throw HostError(where(line_) + what); }

  void line(std::string_view raw) {
    std::string_view s = raw;
    // Comments are cut before anything else is read, so neither // nor ; can be part of a value.
    if (auto c = s.find("//"); c != std::string_view::npos) s = s.substr(0, c);
    if (auto c = s.find(';'); c != std::string_view::npos) s = s.substr(0, c);
    s = trim(s);
    if (s.empty()) return;
    if (s.front() == '[') {
      if (s.back() != ']' || trim(s.substr(1, s.size() - 2)).empty()) {
        fail("malformed section header " + quote(s) + ": expected [NAME]");
      }
      section(trim(s.substr(1, s.size() - 2)));
      return;
    }
    auto eq = s.find('=');
    if (eq == std::string_view::npos || trim(s.substr(0, eq)).empty()) {
      fail("malformed line " + quote(s) + ": expected KEY=VALUE");
    }
    // Lines in a section of another kind still need the KEY=VALUE shape, but their content is
    // dropped.
    if (kind_ == Section::None) fail(quote(s) + " comes before any [section]");
    const std::string key = lower(trim(s.substr(0, eq)));
    const std::string_view value = trim(s.substr(eq + 1));
    if (kind_ == Section::Titles) {
      if (int n = numbered(key, "window"); n >= 0) titles_[n] = std::string(value);
    } else if (kind_ == Section::Window) {
      window_key(key, value);
    }
  }

  void section(std::string_view name) {
    if (iequals(name, "Window Titles")) {
      kind_ = Section::Titles;
      return;
    }
    // Numbers decide identity here too: [Window1] after [Window01] is a repeated section.
    const int n = numbered(name, "window");
    if (n < 0) {
      kind_ = Section::Other;
      return;
    }
    for (const auto& w : config_.windows) {
      if (numbered(w.section, "window") == n) fail("section " + quote(name) + " appears twice");
    }
    kind_ = Section::Window;
    PanelWindowConfig w;
    w.section = std::string(name);
    w.line = line_;
    config_.windows.push_back(std::move(w));
  }

  void window_key(const std::string& key, std::string_view value) {
    // Window keys are read only after section() has added a window, so the list is not empty here.
    PanelWindowConfig& w = config_.windows.back();
    if (key == "size_mm") {
      auto parts = split(value, ',');
      int width = 0;
      int height = 0;
      if (parts.size() != 2 || !parse_int(parts[0], width) || !parse_int(parts[1], height) ||
          width < 1 || height < 1 || width > 16384 || height > 16384) {
        fail("malformed size_mm " + quote(value) + ": expected WIDTH,HEIGHT, each 1 to 16384");
      }
      w.width = width;
      w.height = height;
    } else if (key == "background_color") {
      auto parts = split(value, ',');
      int rgb[3] = {0, 0, 0};
      bool ok = parts.size() == 3;
      for (std::size_t i = 0; ok && i < 3; ++i) {
        // The first bad component ends the loop through ok.
        ok = parse_int(parts[i], rgb[i]) && rgb[i] >= 0 && rgb[i] <= 255;
      }
      if (!ok) {
        fail("malformed background_color " + quote(value) + ": expected R,G,B, each 0 to 255");
      }
      // Packs the three parts as 0x00RRGGBB: "36,39,42" becomes 0x24272A.
      w.background = static_cast<std::uint32_t>(rgb[0] << 16 | rgb[1] << 8 | rgb[2]);
    } else if (key == "file" || key == "file_1024") {
      // The bitmap for large screens wins over the plain one, in either order.
      if (value.empty()) fail(quote(key) + " names no bitmap file");
      if (!inside_folder(value)) {
        fail("window background " + quote(value) +
             " is outside the panel's folder: name a file in it (or in a folder inside it)");
      }
      const bool large = key == "file_1024";
      const std::size_t index = config_.windows.size() - 1;
      // Once file_1024= has set the bitmap, a later file= is passed over; a later file_1024= still
      // replaces it. The index is a sound key because windows are only appended while lines are
      // read, and sorting comes afterwards.
      if (large || !large_file_.count(index)) {
        w.background_file = std::string(value);
        w.background_line = line_;
        if (large) large_file_.insert(index);
      }
    } else if (key.starts_with("gauge")) {
      const int n = numbered(key, "gauge");
      // Unlike other unknown keys, which are ignored, a key that starts with "gauge" must carry a
      // number, so a mistyped entry stops the load instead of dropping a gauge.
      if (n < 0) fail("malformed gauge key " + quote(key) + ": expected gaugeNN");
      for (const auto& g : w.gauges) {
        if (g.number == n) fail(quote(key) + " appears twice in " + quote(w.section));
      }
      w.gauges.push_back(gauge(n, value));
    }
  }

  // Reads the value of one gauge line: "standby_combi!tarvelo, 300, 20, 190, 190" gives the
  // module, the gauge name, the corner (300, 20) and a size of 190 x 190. Names are stored as
  // written; the gauge name is checked against the module once that is loaded.
  PanelGaugeEntry gauge(int number, std::string_view value) {
    const std::string shape = "expected MODULE!GAUGE, X, Y[, WIDTH[, HEIGHT]]";
    auto parts = split(value, ',');
    if (parts.size() < 3 || parts.size() > 5) {
      fail("malformed gauge line " + quote(value) + ": " + shape);
    }
    PanelGaugeEntry g;
    g.number = number;
    g.line = line_;
    auto bang = parts[0].find('!');
    if (bang == std::string_view::npos || trim(parts[0].substr(0, bang)).empty() ||
        trim(parts[0].substr(bang + 1)).empty()) {
      fail("malformed gauge line " + quote(value) + ": " + shape);
    }
    g.module = std::string(trim(parts[0].substr(0, bang)));
    if (!is_bare_module_name(g.module)) {
      fail("module " + quote(g.module) + " is not a module name: a panel file names modules (" +
           "the file name without .gau), not paths");
    }
    g.gauge = std::string(trim(parts[0].substr(bang + 1)));
    // Bounds compared on both sides: negating INT32_MIN would overflow.
    if (!parse_int(parts[1], g.x) || !parse_int(parts[2], g.y) || g.x < -65536 || g.x > 65536 ||
        g.y < -65536 || g.y > 65536) {
      fail("malformed gauge position in " + quote(value) + ": " + shape);
    }
    // The fourth part is the width and the fifth the height, so a height cannot be given without a
    // width.
    for (std::size_t i = 3; i < parts.size(); ++i) {
      int v = 0;
      if (!parse_int(parts[i], v) || v < 1 || v > 16384) {
        fail("malformed gauge size in " + quote(value) +
             ": width and height are 1 to 16384 pixels");
      }
      (i == 3 ? g.width : g.height) = v;
    }
    return g;
  }

  enum class Section { None, Titles, Window, Other };
  std::string_view text_;
  PanelConfig config_;
  int line_ = 0;
  Section kind_ = Section::None;
  std::map<int, std::string> titles_;
  std::set<std::size_t> large_file_;  // windows whose bitmap came from file_1024=
};

}  // namespace

PanelConfig parse_panel(std::string_view text, const std::string& file_name) {
  return Parser(text, file_name).run();
}

PanelConfig read_panel(const std::filesystem::path& file) {
  std::filesystem::path path = file;
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) path /= "panel.cfg";
  PanelConfig config = parse_panel(read_input_file(path, "panel file"), path.string());
  // A bare file name has an empty parent path. Writing it as "." keeps the current folder in the
  // module search, since Panel skips an empty directory.
  config.directory = path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path();
  return config;
}

PanelConfig default_panel() {
  PanelConfig config = parse_panel(default_panel_text(), "panels/default/panel.cfg (built in)");
  // Makes the panel take its background from the program; directory stays empty, so modules are
  // not looked for beside a file.
  config.built_in = true;
  return config;
}

// Panel ------------------------------------------------------------------------

struct Panel::Slot {
  PanelGaugeEntry entry;
  std::unique_ptr<Gauge> gauge;
  // Looks up bitmaps in the gauge's module. It is declared after the gauge and therefore destroyed
  // before it.
  std::unique_ptr<GaugeRenderer> renderer;
  // In panel pixels at scale 1; the render functions multiply their scale in.
  Placement at;
  // The gauge area in gauge pixels: the background bitmap's size, or the size
  // the panel gives a gauge that has no background.
  int area_w = 0;
  int area_h = 0;
  // Leading elements kept in the cached layer (0 when the gauge overlaps an
  // earlier one, which must stay underneath it).
  std::size_t fixed = 0;
};

// Three pictures build on one another: base, then canvas with the fixed elements added, then last
// with everything. All belong to the one scale and night setting stored beside them.
struct PanelCache::Layer {
  std::unique_ptr<Canvas> base;  // background colour and bitmap only
  std::unique_ptr<Canvas> canvas;
  double scale = 0;
  bool night = false;
  // The look() values of the fixed elements as they are drawn in canvas; a difference tells which
  // gauge's part is out of date.
  std::vector<std::vector<std::uint64_t>> keys;  // per gauge
  // The last frame, and what each gauge's elements looked like in it.
  std::unique_ptr<Canvas> last;
  // While false, the next frame starts over from canvas and draws all gauges.
  bool last_valid = false;
  std::vector<std::vector<std::uint64_t>> drawn;
};

namespace {

// What decides how a fixed element looks: frame, hidden, dimmed.
std::uint64_t look(const ElementState& e, bool night) {
  const bool hidden = (e.header->image_flags & IMAGE_HIDDEN) != 0;
  const bool dim = night && (e.header->image_flags & IMAGE_BRIGHT) == 0;
  std::uint64_t frame = 0;
  if (e.kind == ElementKind::Icon) {
    const auto& icon = *reinterpret_cast<const ELEMENT_ICON*>(e.header);
    // A value without a frame gets a number of its own, so going from no picture to frame 0 counts
    // as a change.
    frame = icon_frame(e.values[0], icon.frame_count).value_or(0xFFFFFFFFu);
  }
  // The two lowest bits hold hidden and dimmed, the frame sits above them: frame 3, visible and
  // dimmed, gives 3 * 4 + 1 = 13.
  return frame << 2 | (hidden ? 2u : 0u) | (dim ? 1u : 0u);
}

// Gauges that only touch do not overlap: one covering x 0 to 100 and one starting at 100 are
// apart.
bool overlaps(const Placement& a, double aw, double ah, const Placement& b, double bw, double bh) {
  return a.x < b.x + bw && b.x < a.x + aw && a.y < b.y + bh && b.y < a.y + ah;
}

}  // namespace

// Lists, element by element, the flags, up to three values and the text of strings. Values go in
// as raw bits, so a NaN equals itself and an unchanged gauge is not drawn again because of it.
void draw_signature(const Gauge& gauge, std::vector<std::uint64_t>& out) {
  out.clear();
  for (const ElementState& e : gauge.elements()) {
    out.push_back(e.header->image_flags);
    for (int i = 0; i < e.value_count && i < 3; ++i) {
      std::uint64_t bits;
      std::memcpy(&bits, &e.values[i], sizeof bits);
      out.push_back(bits);
    }
    if (e.kind == ElementKind::String) {
      for (std::size_t i = 0; i < e.text.size(); i += 8) {
        // Starts at zero so that a short last piece is filled up: a text of 10 bytes without a
        // zero byte gives two numbers, the second with 2 bytes of text. The loop ends at the piece
        // that holds the terminating zero, so leftovers in later pieces do not count as a change.
        std::uint64_t chunk = 0;
        std::memcpy(&chunk, e.text.data() + i, std::min<std::size_t>(8, e.text.size() - i));
        out.push_back(chunk);
        if (std::memchr(e.text.data() + i, 0, std::min<std::size_t>(8, e.text.size() - i))) break;
      }
    }
  }
}

PanelCache::PanelCache() : layer_(std::make_unique<Layer>()) {}
PanelCache::~PanelCache() = default;

namespace {

// Canvas pixels a gauge can touch: its area, widened to whole pixels.
struct PixelRect {
  int x0, y0, x1, y1;
};
// Rounds outward and then clamps to the canvas: a gauge from x 10.4 to 60.4 touches columns 10 to
// 60, so x0 is 10 and x1 is 61. The right and bottom bounds are exclusive, and a gauge wholly off
// the canvas gives an empty rectangle.
PixelRect pixel_rect(const Placement& at, int w, int h, int cw, int ch) {
  return {std::clamp(static_cast<int>(std::floor(at.x)), 0, cw),
          std::clamp(static_cast<int>(std::floor(at.y)), 0, ch),
          std::clamp(static_cast<int>(std::ceil(at.x + w * at.scale_x)), 0, cw),
          std::clamp(static_cast<int>(std::ceil(at.y + h * at.scale_y)), 0, ch)};
}

// A panel colour under the night flood light.
std::uint32_t flood_lit(std::uint32_t rgb) {
  // Scales one channel and puts it back in place. The default 0x24272A becomes 0x151412: 36 * 0.58
  // rounds to 21, 39 * 0.52 to 20 and 42 * 0.44 to 18.
  auto ch = [rgb](int shift, int i) {
    return static_cast<std::uint32_t>(std::lround((rgb >> shift & 0xFF) * PANEL_FLOOD_LIGHT[i]))
           << shift;
  };
  return ch(16, 0) | ch(8, 1) | ch(0, 2);
}

// The panel without gauges: background colour, then the background bitmap
// stretched over the window (whole-number enlargements pixel for pixel, others
// filtered), pure black left out.
void paint_base(Canvas& canvas, std::uint32_t colour, const Bitmap* bitmap, bool night) {
  canvas.fill(night ? flood_lit(colour) : colour);
  if (bitmap == nullptr || bitmap->width <= 0 || bitmap->height <= 0) return;
  cairo_surface_t* image =
      cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bitmap->width, bitmap->height);
  cairo_surface_flush(image);
  unsigned char* data = cairo_image_surface_get_data(image);
  const int stride = cairo_image_surface_get_stride(image);
  for (int y = 0; y < bitmap->height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < bitmap->width; ++x) {
      const std::uint32_t p = bitmap->at(x, y);
      // The display glass is the screens' black (DISPLAY_BLACK), unlit.
      const bool glass = (p & 0xFFFFFFu) == DISPLAY_BLACK;
      // A pixel ends up either fully clear or fully opaque, so its colour needs no premultiplying
      // for Cairo.
      row[x] = p == 0 ? 0u : 0xFF000000u | (night && !glass ? flood_lit(p) : p);
    }
  }
  cairo_surface_mark_dirty(image);
  const double sx = static_cast<double>(canvas.width()) / bitmap->width;
  const double sy = static_cast<double>(canvas.height()) / bitmap->height;
  cairo_t* cr = cairo_create(canvas.surface());
  cairo_scale(cr, sx, sy);
  cairo_set_source_surface(cr, image, 0, 0);
  cairo_pattern_t* pattern = cairo_get_source(cr);
  // Both axes must be whole: a 640 x 280 bitmap on a 1280 x 560 canvas is doubled pixel for pixel,
  // while a factor of 1.5 on either axis is filtered.
  const bool whole = sx == std::floor(sx) && sy == std::floor(sy);
  cairo_pattern_set_filter(pattern, whole ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_BILINEAR);
  // Repeats the edge pixels outward. Without it the filter would mix the rim with transparent
  // surroundings and let the background colour through.
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(image);
  cairo_surface_flush(canvas.surface());
}

// The bytes of a window's background bitmap: from the program for the
// built-in panel, else from the file beside panel.cfg (its name compared
// without regard to case when no file has exactly that name, as on Windows).
std::vector<std::uint8_t> background_bytes(const PanelConfig& config, const PanelWindowConfig& w) {
  const std::string where = config.file + ":" + std::to_string(w.background_line) + ": ";
  if (config.built_in) {
    // A build without artwork (a cross build without artgen) carries none.
    auto bytes = default_panel_file(w.background_file);
    return {bytes.begin(), bytes.end()};
  }
  std::string name = w.background_file;
  // Either separator is accepted in panel.cfg; the forward slash works on all platforms.
  std::replace(name.begin(), name.end(), '\\', '/');
  std::filesystem::path path = config.directory / name;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) {
    // Only the last part of the name is compared without case; folders in front of it must be
    // found as written. If the folder cannot be listed, the loop does not run and the path stays
    // as it was.
    const std::string wanted = lower(path.filename().string());
    for (const auto& e : std::filesystem::directory_iterator(path.parent_path(), ec)) {
      if (lower(e.path().filename().string()) == wanted) {
        path = e.path();
        break;
      }
    }
  }
  // A regular file of bounded size only: a device or a FIFO named here would
  // otherwise be read without end.
  std::string text;
  try {
    text = read_input_file(path, "the window background", 64u << 20);
  } catch (const HostError& e) {
    throw HostError(where + e.what());
  }
  std::vector<std::uint8_t> bytes(text.begin(), text.end());
  // An empty result would mean "no bitmap" to the constructor, so an empty file is reported here
  // instead of silently leaving the panel plain.
  if (bytes.empty())
    throw HostError(where + "the window background " + quote(path.string()) + " is empty");
  return bytes;
}

}  // namespace

// Keeps a reference to the host, which must outlive the panel. The module folders and the file
// name are set before the gauges load, because make_slot() uses both. A failure on the way throws,
// so no half-loaded panel is left.
Panel::Panel(Host& host, const PanelConfig& config, std::size_t window) : host_(host) {
  if (window >= config.windows.size()) {
    throw HostError(config.file + ": the panel has no window number " + std::to_string(window));
  }
  const PanelWindowConfig& w = config.windows[window];
  width_ = w.width;
  height_ = w.height;
  background_ = w.background;
  if (auto bytes =
          w.background_file.empty() ? std::vector<std::uint8_t>{} : background_bytes(config, w);
      !bytes.empty()) {
    try {
      backdrop_ = decode_bmp(bytes);
    } catch (const HostError& e) {
      throw HostError(config.file + ":" + std::to_string(w.background_line) +
                      ": window background " + quote(w.background_file) + ": " + e.what());
    }
  }
  if (!config.built_in && !config.directory.empty()) module_dirs_.push_back(config.directory);
  file_ = config.file;
  for (const PanelGaugeEntry& entry : w.gauges) gauges_.push_back(make_slot(entry));
  find_fixed();
}

// Builds a complete slot without touching the panel's list, which lets reload_module() prepare
// replacements first and swap them in later.
std::unique_ptr<Panel::Slot> Panel::make_slot(const PanelGaugeEntry& entry) {
  const std::string where = file_ + ":" + std::to_string(entry.line) + ": ";
  auto slot = std::make_unique<Slot>();
  slot->entry = entry;
  try {
    slot->gauge = host_.load(find_module_by_name(entry.module, module_dirs_));
  } catch (const HostError& e) {
    throw HostError(where + e.what());
  }
  const char* name = slot->gauge->header().gauge_name;
  // Catches an entry that names the right module but another gauge; a header without a name is
  // refused too.
  if (name == nullptr || !iequals(name, entry.gauge)) {
    throw HostError(where + "module " + quote(entry.module) + " holds gauge " +
                    quote(name != nullptr ? name : "") + ", not " + quote(entry.gauge));
  }
  int gw = slot->gauge->width();
  int gh = slot->gauge->height();
  double sx = 1;
  double sy = 1;
  if (gw <= 0 || gh <= 0) {
    // Without a background the panel's width and height are the gauge area.
    if (!entry.width || !entry.height) {
      throw HostError(where + "gauge " + quote(entry.gauge) + " of module " + quote(entry.module) +
                      " has no background bitmap: give its width and height");
    }
    gw = *entry.width;
    gh = *entry.height;
  } else {
    // For a 400 x 200 background, a width of 200 gives 0.5 on both axes; a height of 50 as well
    // then changes only the vertical factor, to 0.25.
    if (entry.width) sx = sy = static_cast<double>(*entry.width) / gw;
    if (entry.height) sy = static_cast<double>(*entry.height) / gh;
  }
  // The area stays in gauge pixels, before scaling; clicks are tested against it and drawing is
  // clipped to it.
  slot->area_w = gw;
  slot->area_h = gh;
  slot->at = Placement{static_cast<double>(entry.x), static_cast<double>(entry.y), sx, sy};
  const Module& module = slot->gauge->module();
  // The lookup refers to the gauge's module without owning it, so the renderer must not be used
  // once that module is gone.
  slot->renderer =
      std::make_unique<GaugeRenderer>([&module](std::uint32_t id) { return module.bitmap(id); });
  return slot;
}

void Panel::find_fixed() {
  // Leading static images and icons go into the cached layer when no earlier
  // gauge shares the area (each gauge is clipped to its own area).
  for (std::size_t j = 0; j < gauges_.size(); ++j) {
    Slot& s = *gauges_[j];
    // Starts from zero because this runs again after a reload, when the elements may be different.
    s.fixed = 0;
    bool alone = true;
    for (std::size_t i = 0; i < j && alone; ++i) {
      const Slot& o = *gauges_[i];
      // Only earlier gauges matter: what is drawn later lies above the cached layer anyway.
      alone = !overlaps(s.at, s.area_w * s.at.scale_x, s.area_h * s.at.scale_y, o.at,
                        o.area_w * o.at.scale_x, o.area_h * o.at.scale_y);
    }
    if (!alone) continue;
    const auto& elements = s.gauge->elements();
    // Stops at the first element of another kind. An image that follows a needle must cover it, so
    // it cannot move into the layer underneath.
    while (s.fixed < elements.size() && (elements[s.fixed].kind == ElementKind::StaticImage ||
                                         elements[s.fixed].kind == ElementKind::Icon)) {
      ++s.fixed;
    }
  }
}

std::size_t Panel::reload_module(std::string_view module) {
  // Every gauge of the module is set up anew before any is replaced: a load
  // that fails leaves the panel as it was.
  std::vector<std::pair<std::size_t, std::unique_ptr<Slot>>> fresh;
  for (std::size_t i = 0; i < gauges_.size(); ++i) {
    if (gauges_[i]->entry.module == module) fresh.emplace_back(i, make_slot(gauges_[i]->entry));
  }
  for (auto& [i, slot] : fresh) gauges_[i] = std::move(slot);
  if (!fresh.empty()) {
    find_fixed();
    // The new module may have other bitmaps while the flags and values are the same, which the
    // stored keys would not show, so the cached pictures are dropped.
    cache_.layer_ = std::make_unique<PanelCache::Layer>();
  }
  return fresh.size();
}

Panel::~Panel() = default;

// An index out of range throws std::out_of_range. The reference ends when reload_module() replaces
// the gauge.
Gauge& Panel::gauge(std::size_t i) const { return *gauges_.at(i)->gauge; }
const PanelGaugeEntry& Panel::entry(std::size_t i) const { return gauges_.at(i)->entry; }
Placement Panel::placement(std::size_t i) const { return gauges_.at(i)->at; }

void Panel::cycle() {
  for (auto& s : gauges_) s->gauge->cycle();
}

bool Panel::click(int x, int y, Click kind) {
  for (std::size_t i = gauges_.size(); i-- > 0;) {
    const Slot& s = *gauges_[i];
    // Takes the centre of the clicked pixel back into gauge pixels: with the gauge at x 100 and a
    // scale of 0.5, a click at 110 gives (110.5 - 100) / 0.5 = 21. floor() keeps a point just left
    // of the gauge negative; a plain cast would turn -0.3 into 0 and accept it.
    const double gx = std::floor((x + 0.5 - s.at.x) / s.at.scale_x);
    const double gy = std::floor((y + 0.5 - s.at.y) / s.at.scale_y);
    if (gx >= 0 && gy >= 0 && gx < s.area_w && gy < s.area_h) {
      // The first gauge found takes the click even if it has no handler there; gauges underneath
      // are not tried.
      return s.gauge->click(static_cast<int>(gx), static_cast<int>(gy), kind);
    }
  }
  return false;
}

bool Panel::click_gauge(std::string_view name, int x, int y, Click kind) {
  std::optional<std::size_t> found;
  for (std::size_t i = 0; i < gauges_.size(); ++i) {
    const PanelGaugeEntry& e = gauges_[i]->entry;
    char key[16];
    // The entry must be named with at least two digits: number 7 is "gauge07", and "gauge7" does
    // not match. An entry match ends the search, while a module match goes on to find duplicates.
    std::snprintf(key, sizeof key, "gauge%02d", e.number);
    if (name == key) {
      found = i;
      break;
    }
    if (name == e.module) {
      if (found) {
        throw HostError("the panel holds " + std::string(name) +
                        " more than once: name the entry (gauge" +
                        std::to_string(gauges_[*found]->entry.number) + ", ...)");
      }
      found = i;
    }
  }
  if (!found) {
    std::string known;
    for (const auto& s : gauges_) known += (known.empty() ? "" : ", ") + s->entry.module;
    throw HostError("no gauge " + quote(name) + " on the panel (it holds " + known + ")");
  }
  // The position is already in gauge pixels, so neither placement nor scale is applied.
  return gauges_[*found]->gauge->click(x, y, kind);
}

void Panel::click_each(std::string_view module, int x, int y, Click kind) {
  for (const auto& s : gauges_) {
    if (s->entry.module == module) s->gauge->click(x, y, kind);
  }
}

void Panel::render(Canvas& canvas, const DrawOptions& options, double scale) {
  render(canvas, options, scale, cache_);
}

// Works in two stages: it brings the layer of background and fixed elements up to date, then draws
// the remaining elements over it. If no two gauges share a canvas pixel, both stages can be
// limited to the gauges that changed; otherwise the second stage is repeated in full for each
// frame.
void Panel::render(Canvas& canvas, const DrawOptions& options, double scale, PanelCache& cache) {
  if (!(scale > 0) || !std::isfinite(scale)) throw HostError("scale must be a positive number");
  const int cw = static_cast<int>(std::lround(width_ * scale));
  const int ch = static_cast<int>(std::lround(height_ * scale));
  if (canvas.width() != cw || canvas.height() != ch) {
    throw HostError("the panel picture must be " + std::to_string(cw) + " x " + std::to_string(ch) +
                    " pixels");
  }
  auto placed = [scale](const Placement& at) {
    return Placement{at.x * scale, at.y * scale, at.scale_x * scale, at.scale_y * scale};
  };
  const std::size_t n = gauges_.size();
  std::vector<PixelRect> rects;
  for (const auto& s : gauges_) {
    rects.push_back(pixel_rect(placed(s->at), s->area_w, s->area_h, cw, ch));
  }
  // When no two gauges share a pixel, a gauge can be drawn again on its own.
  bool apart = true;
  // Tests whole canvas pixels, which is stricter than the overlap test in find_fixed(). Two gauges
  // that meet at x 101 meet at 50.5 when the scale is 0.5; their rectangles end at 51 and start at
  // 50, so they share column 50 and cannot be drawn separately.
  for (std::size_t i = 0; i < n && apart; ++i) {
    for (std::size_t j = 0; j < i && apart; ++j) {
      apart = rects[i].x0 >= rects[j].x1 || rects[j].x0 >= rects[i].x1 ||
              rects[i].y0 >= rects[j].y1 || rects[j].y0 >= rects[i].y1;
    }
  }
  std::vector<std::vector<std::uint64_t>> keys(n);
  for (std::size_t g = 0; g < n; ++g) {
    const auto& elements = gauges_[g]->gauge->elements();
    for (std::size_t i = 0; i < gauges_[g]->fixed; ++i) {
      keys[g].push_back(look(elements[i], options.night));
    }
  }
  PanelCache::Layer& layer = *cache.layer_;
  std::vector<bool> stale(n, false);
  auto draw_fixed = [&](std::size_t g) {
    const Slot& s = *gauges_[g];
    if (s.fixed == 0) return;
    std::span<const ElementState> fixed(s.gauge->elements().data(), s.fixed);
    s.renderer->draw(*layer.canvas, fixed, s.area_w, s.area_h, placed(s.at), options);
  };
  // Everything is rebuilt for a new cache, scale or lighting. With gauges that share pixels a
  // single changed key is enough, as restoring one rectangle would wipe out part of its neighbour.
  if (!layer.canvas || layer.scale != scale || layer.night != options.night ||
      layer.keys.size() != n || (!apart && layer.keys != keys)) {
    const bool resized =
        !layer.canvas || layer.canvas->width() != cw || layer.canvas->height() != ch;
    if (resized) {
      layer.canvas = std::make_unique<Canvas>(cw, ch);
      layer.base = std::make_unique<Canvas>(cw, ch);
    }
    // When only fixed elements changed, base is still right and the costly scaling of the bitmap
    // is saved. Scale is compared as well as size, since close scales can round to the same size.
    if (resized || layer.scale != scale || layer.night != options.night) {
      paint_base(*layer.base, background_, background_bitmap(), options.night);
    }
    layer.canvas->copy_from(*layer.base);
    for (std::size_t g = 0; g < n; ++g) draw_fixed(g);
    layer.scale = scale;
    layer.night = options.night;
    layer.last_valid = false;
  } else if (layer.keys != keys) {
    // Only the gauges whose fixed elements changed get their part of the layer
    // drawn again.
    for (std::size_t g = 0; g < n; ++g) {
      if (layer.keys[g] == keys[g]) continue;
      const PixelRect& r = rects[g];
      // Puts the bare background back first; otherwise an old icon frame would show through the
      // clear parts of the new one.
      layer.canvas->copy_rect_from(*layer.base, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
      draw_fixed(g);
      // The last frame still holds the old fixed pixels of this gauge, so it is drawn again
      // whatever its signature says.
      stale[g] = true;
    }
  }
  layer.keys = std::move(keys);
  if (!apart) {
    // Starts from the layer and draws in gauge order, so later gauges cover earlier ones. The last
    // frame is not kept up to date on this path and is marked invalid.
    canvas.copy_from(*layer.canvas);
    for (const auto& s : gauges_) {
      s->renderer->draw(canvas, s->gauge->elements(), s->area_w, s->area_h, placed(s->at), options,
                        s->fixed);
    }
    layer.last_valid = false;
    return;
  }
  // Only the gauges whose elements changed since the last frame are drawn
  // again (over their part of the layer); the others keep their pixels.
  if (!layer.last || layer.last->width() != cw || layer.last->height() != ch) {
    layer.last = std::make_unique<Canvas>(cw, ch);
    layer.last_valid = false;
  }
  // A fresh copy of the layer already has the background under all gauges, so the loop below need
  // not restore their rectangles.
  if (!layer.last_valid) {
    layer.last->copy_from(*layer.canvas);
    layer.drawn.assign(n, {});
  }
  std::vector<std::uint64_t> now;
  for (std::size_t g = 0; g < n; ++g) {
    const Slot& s = *gauges_[g];
    draw_signature(*s.gauge, now);
    // Skipping needs all three: a usable last frame, an unchanged layer beneath the gauge and an
    // equal signature.
    if (layer.last_valid && !stale[g] && now == layer.drawn[g]) continue;
    const PixelRect& r = rects[g];
    if (layer.last_valid) {
      layer.last->copy_rect_from(*layer.canvas, r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0);
    }
    // Begins after the fixed elements, which came with the layer; drawing them again could blend
    // translucent edges twice.
    s.renderer->draw(*layer.last, s.gauge->elements(), s.area_w, s.area_h, placed(s.at), options,
                     s.fixed);
    layer.drawn[g] = now;
  }
  layer.last_valid = true;
  // Replaces the whole of the caller's canvas, whatever it held before.
  canvas.copy_from(*layer.last);
}

// Paints the background and then the gauges from their first element on, with no layer involved.
// The result agrees with the cached path because elements are put into the layer only where no
// earlier gauge lies beneath them.
Canvas Panel::render(const DrawOptions& options, double scale) {
  if (!(scale > 0) || !std::isfinite(scale) || scale > 16) {
    throw HostError("scale must be a number above 0 and at most 16");
  }
  // One picture drawn straight through: no cached layer or last frame is kept
  // beside it, so a single render holds one full-size picture.
  Canvas canvas(static_cast<int>(std::lround(width_ * scale)),
                static_cast<int>(std::lround(height_ * scale)));
  paint_base(canvas, background_, background_bitmap(), options.night);
  for (const auto& s : gauges_) {
    const Placement at{s->at.x * scale, s->at.y * scale, s->at.scale_x * scale,
                       s->at.scale_y * scale};
    s->renderer->draw(canvas, s->gauge->elements(), s->area_w, s->area_h, at, options);
  }
  return canvas;
}

}  // namespace panelhost::render
