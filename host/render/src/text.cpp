/*
 * Draws the text of string elements with Cairo and measures the ink it would leave. Drawing and
 * measuring share one layout step, which picks a font from a process-wide cache, converts the
 * bytes to UTF-8, splits them into lines and gives each line a baseline start. Because both go
 * through that step, measured ink and drawn glyphs follow the same placement rules. The layout
 * also sets the font on the Cairo context it is given, so text must be shown or measured on that
 * same context afterwards.
 */
#include "text.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "panelhost/error.h"

#if defined(__SANITIZE_ADDRESS__)
// Fontconfig keeps a few blocks of its default configuration unreachable once
// it is loaded (once per process); LeakSanitizer should not report them.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
#endif

namespace panelhost::render::detail {

namespace {

// Metrics are kept as shares of the em, so one cached entry serves every text size: multiply by
// the em in use to get lengths.
struct Font {
  cairo_font_face_t* face = nullptr;
  double cell_per_em = 1.0;    // (Windows ascent + descent) / em
  double ascent_per_em = 0.8;  // Windows ascent / em
  double gap_per_em = 0.0;     // external leading / em
};

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The cast matters: std::tolower is undefined for negative values, which a plain char
           // above 0x7F can be.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

void release_ft_face(void* face) { FT_Done_Face(static_cast<FT_Face>(face)); }

// Fonts live for the whole process: one entry per family and weight.
class FontCache {
 public:
  // The lock is held through a load, so two threads asking for the same new font cannot load it
  // twice, and FreeType's library object is used by one load at a time. The returned reference
  // stays valid after the lock is gone, since map entries do not move and none is erased. A load
  // that throws leaves no entry, so the next call tries again.
  const Font& get(const std::string& family, bool bold) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto key = std::make_pair(family, bold);
    auto it = fonts_.find(key);
    if (it != fonts_.end()) return it->second;
    return fonts_.emplace(key, load(family, bold)).first->second;
  }

 private:
  Font load(const std::string& family, bool bold) {
    if (library_ == nullptr && FT_Init_FreeType(&library_) != 0) {
      throw HostError("cannot start FreeType");
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    FcChar8* file = nullptr;
    FcChar8* found_family = nullptr;
    int index = 0;
    // Fontconfig answers with the nearest font it has, even when the family is absent, so the
    // family of the match is compared with the one asked for. Without this a missing font would
    // silently be replaced by one with other widths.
    if (match == nullptr || FcPatternGetString(match, FC_FILE, 0, &file) != FcResultMatch ||
        FcPatternGetString(match, FC_FAMILY, 0, &found_family) != FcResultMatch ||
        !iequals(reinterpret_cast<const char*>(found_family), family)) {
      if (match != nullptr) FcPatternDestroy(match);
      throw HostError("font '" + family +
                      "' not found (it comes with the fonts-liberation package)");
    }
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    FT_Face ft = nullptr;
    // `file` points into the match pattern, so the path is copied before the pattern is destroyed.
    const std::string path = reinterpret_cast<const char*>(file);
    FcPatternDestroy(match);
    if (FT_New_Face(library_, path.c_str(), index, &ft) != 0) {
      throw HostError("cannot open font file '" + path + "'");
    }
    Font font;
    const double em = ft->units_per_EM > 0 ? ft->units_per_EM : 2048.0;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
    auto* hhea = static_cast<TT_HoriHeader*>(FT_Get_Sfnt_Table(ft, FT_SFNT_HHEA));
    double ascent = ft->ascender;
    // FreeType's descender is normally negative (below the baseline), while the Windows descent
    // used below counts downwards as positive; the sign is flipped so both add up the same way.
    double descent = -static_cast<double>(ft->descender);
    // FreeType marks a missing OS/2 table with version 0xFFFF; then, or when both Windows values
    // are zero, the face's own ascender and descender stay in use.
    if (os2 != nullptr && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
      ascent = os2->usWinAscent;
      descent = os2->usWinDescent;
    }
    font.cell_per_em = (ascent + descent) / em;
    font.ascent_per_em = ascent / em;
    font.gap_per_em = hhea != nullptr ? std::max(0, static_cast<int>(hhea->Line_Gap)) / em : 0.0;
    font.face = cairo_ft_font_face_create_for_ft_face(ft, 0);
    // Cairo tells user data apart by the key's address, not its content, hence a static object.
    static const cairo_user_data_key_t key{};
    // Ties the FreeType face to the Cairo face, which needs it for as long as it lives:
    // release_ft_face runs when Cairo drops its last reference. If attaching fails that callback
    // is not registered, so both are released by hand.
    if (cairo_font_face_set_user_data(font.face, &key, ft, release_ft_face) !=
        CAIRO_STATUS_SUCCESS) {
      cairo_font_face_destroy(font.face);
      FT_Done_Face(ft);
      throw HostError("cannot set up font '" + family + "'");
    }
    return font;
  }

  std::mutex mutex_;
  FT_Library library_ = nullptr;
  std::map<std::pair<std::string, bool>, Font> fonts_;
};

FontCache& fonts() {
  // Never destroyed: Cairo may keep its own references to the faces until exit.
  static FontCache* cache = new FontCache;
  return *cache;
}

// Module texts are single bytes in the Windows Western code page; Latin-1 is
// taken for every byte from 0xA0 up, 0x80-0x9F and control characters other
// than tab and line feed are dropped.
std::string to_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      if (c >= 0x20 || c == '\t' || c == '\n') out.push_back(static_cast<char>(c));
    } else if (c >= 0xA0) {
      // Two-byte UTF-8: 0xE9 becomes 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

// Pads each tab to the next multiple of 8 columns: "ab\tc" gets six spaces, and a tab already at
// column 8 gets eight. With `expand` false tabs are removed instead.
std::string expand_tabs(const std::string& line, bool expand) {
  if (line.find('\t') == std::string::npos) return line;
  std::string out;
  std::size_t column = 0;
  for (char c : line) {
    if (c == '\t') {
      if (!expand) continue;
      do {
        out.push_back(' ');
        ++column;
      } while (column % 8 != 0);
    } else {
      out.push_back(c);
      // UTF-8 continuation bytes do not advance the column, so a two-byte letter counts as one.
      if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++column;
    }
  }
  return out;
}

// Red is in the lowest byte and blue in the third: 0x0000FF is pure red. The top byte is ignored.
void set_rgb(cairo_t* cr, COLORREF32 c, double dim) {
  cairo_set_source_rgb(cr, (c & 0xFF) / 255.0 * dim, ((c >> 8) & 0xFF) / 255.0 * dim,
                       ((c >> 16) & 0xFF) / 255.0 * dim);
}

}  // namespace

std::string family_for(std::string_view face_name) {
  if (iequals(face_name, "Arial Narrow")) return kNarrowFamily;
  return "Liberation Sans";
}

void set_text_options(cairo_t* cr, double device_em, bool narrow) {
  const bool small = narrow && device_em < kSmallTextEm;
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  cairo_font_options_set_hint_style(options,
                                    small ? CAIRO_HINT_STYLE_FULL : CAIRO_HINT_STYLE_SLIGHT);
  cairo_font_options_set_hint_metrics(options,
                                      small ? CAIRO_HINT_METRICS_ON : CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
  cairo_set_font_options(cr, options);
  cairo_font_options_destroy(options);
}

namespace {

// One line of a string, placed: its text and the point of its baseline's start.
struct PlacedLine {
  std::string text;
  double x = 0;
  double y = 0;
};

// Sets the string's font on `cr` and lays its lines out in the box whose
// top-left is (x, y). Empty lines are left out.
std::vector<PlacedLine> lay_out(cairo_t* cr, const ELEMENT_STRING& element, double x, double y,
                                std::string_view text) {
  const double w = element.box.x;
  const double h = element.box.y;
  const FLAGS32 flags = element.draw_text_flags;
  // The face name is stored with its terminator somewhere in the array.
  const std::string_view face(element.font_face,
                              strnlen(element.font_face, sizeof element.font_face));
  const std::string family = family_for(face);
  const Font& font = fonts().get(family, element.font_weight >= 600);
  const double em = text_em(element.box.y);
  cairo_set_font_face(cr, font.face);
  cairo_set_font_size(cr, em);
  double device_x = 0;
  double device_em = em;
  // The hinting choice depends on output pixels, so the em is taken through the current transform:
  // an em of 14 drawn at scale 0.5 is 7 and counts as small in the narrow face. A flipped axis
  // gives a negative length, hence the fabs.
  cairo_user_to_device_distance(cr, &device_x, &device_em);
  set_text_options(cr, std::fabs(device_em), family == kNarrowFamily);

  std::string all = to_utf8(text);
  std::vector<std::string> lines;
  if ((flags & DT_SINGLELINE_BIT) != 0) {
    // Line feeds are removed without a space in their place: "a\nb" becomes "ab".
    all.erase(std::remove(all.begin(), all.end(), '\n'), all.end());
    lines.push_back(all);
  } else {
    std::size_t start = 0;
    while (true) {
      auto nl = all.find('\n', start);
      // On the last line `nl` is npos and the oversized count is cut to the rest of the string.
      // Empty lines are kept here because they still take up height, including one after a final
      // line feed.
      lines.push_back(all.substr(start, nl - start));
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
  }
  const double cell = font.cell_per_em * em;
  const double line_height =
      cell + ((flags & DT_EXTERNALLEADING_BIT) != 0 ? font.gap_per_em * em : 0.0);
  // Leading counts only between lines: three lines with a cell of 16 and a gap of 2 make 16 + 2 *
  // 18 = 52.
  const double block = cell + (static_cast<double>(lines.size()) - 1) * line_height;
  double top = y;
  // Bottom wins over centre when both bits are set. A block taller than the box starts above it in
  // either case.
  if ((flags & DT_BOTTOM_BIT) != 0) {
    top = y + h - block;
  } else if ((flags & DT_VCENTER_BIT) != 0) {
    top = y + (h - block) / 2;
  }
  std::vector<PlacedLine> placed;
  for (const std::string& raw : lines) {
    std::string line = expand_tabs(raw, (flags & DT_EXPANDTABS_BIT) != 0);
    if (!line.empty()) {
      cairo_text_extents_t ext;
      // Alignment uses the advance, not the ink width, so trailing spaces shift centred and
      // right-aligned text.
      cairo_text_extents(cr, line.c_str(), &ext);
      double left = x;
      if ((flags & DT_CENTER_BIT) != 0) {
        left = x + (w - ext.x_advance) / 2;
      } else if ((flags & DT_RIGHT_BIT) != 0) {
        left = x + w - ext.x_advance;
      }
      // Cairo places text by its baseline, so the ascent is added to the top of the line's cell.
      placed.push_back({std::move(line), left, top + font.ascent_per_em * em});
    }
    top += line_height;
  }
  return placed;
}

}  // namespace

double text_em(double box_height) {
  // A height of 20 gives 11.25, so 11; a height of 0.5 rounds to 0 and is raised to 1.
  return std::max(1.0, std::round(box_height * kEmPerBoxHeight));
}

void draw_string(cairo_t* cr, const ELEMENT_STRING& element, double x, double y,
                 std::string_view text, double dim) {
  const double w = element.box.x;
  const double h = element.box.y;
  if (w <= 0 || h <= 0) return;
  const FLAGS32 flags = element.draw_text_flags;

  cairo_save(cr);
  if ((flags & DT_NOCLIP_BIT) == 0) {
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
  }
  // A zero colour means no background, so black in this field paints nothing.
  if ((element.third_color & 0xFFFFFF) != 0) {
    set_rgb(cr, element.third_color, dim);
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
  }
  // Zero means no text here too. Leaving before the layout also means that no font is looked up
  // for such an element.
  if ((element.text_color & 0xFFFFFF) == 0 || text.empty()) {
    cairo_restore(cr);
    return;
  }
  const std::vector<PlacedLine> lines = lay_out(cr, element, x, y, text);
  // Set after the background fill, which used the same source colour slot of the context.
  set_rgb(cr, element.text_color, dim);
  for (const PlacedLine& line : lines) {
    cairo_move_to(cr, line.x, line.y);
    cairo_show_text(cr, line.text.c_str());
  }
  cairo_restore(cr);
}

}  // namespace panelhost::render::detail

namespace panelhost::render {

// Gives the box around the glyphs' ink, with the element's top-left as origin. It is not cut to
// the element's box, and the background does not count. Empty when nothing would show, such as a
// text of spaces alone.
std::optional<TextInk> string_ink(const ELEMENT_STRING& element, std::string_view text) {
  using namespace detail;
  if (element.box.x <= 0 || element.box.y <= 0 || text.empty() ||
      (element.text_color & 0xFFFFFF) == 0) {
    return std::nullopt;
  }
  // Nothing is drawn on this surface; it only gives Cairo a context to measure with, so one pixel
  // is enough.
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  set_text_options(cr);
  std::optional<TextInk> ink;
  for (const PlacedLine& line : lay_out(cr, element, 0, 0, text)) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, line.text.c_str(), &e);
    if (e.width <= 0 || e.height <= 0) continue;
    // Bearings run from the baseline start to the ink's top-left: a baseline at 12 with y_bearing
    // -9 and height 11 gives ink from 3 to 14.
    const TextInk k{line.x + e.x_bearing, line.y + e.y_bearing, line.x + e.x_bearing + e.width,
                    line.y + e.y_bearing + e.height};
    ink = !ink ? k
               : TextInk{std::min(ink->x0, k.x0), std::min(ink->y0, k.y0), std::max(ink->x1, k.x1),
                         std::max(ink->y1, k.y1)};
  }
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return ink;
}

}  // namespace panelhost::render
