// Radio control panel artwork: the legend of each panel, the preset frame, the
// white line marks and their green selected versions, and the cover that darkens
// the screen while it is off. The background is transparent: the bezel, the
// buttons and the tuning knobs are the panel's own artwork.
#include "artwork/art.h"

#include <cairo.h>

#include <algorithm>
#include <cstdint>

namespace {

using art::Font;
using art::Rgb;

constexpr int kWidth = 181;
constexpr int kHeight = 144;

// The screen: x 23 to 130, y 8 to 128.
constexpr int kScreenX = 23;
constexpr int kScreenY = 8;
constexpr int kScreenW = 108;
constexpr int kScreenH = 121;
constexpr double kScreenRadius = 7;

constexpr Rgb kCover{6, 8, 7};
constexpr Rgb kLegendScreen{0, 1, 0};
constexpr Rgb kMarkField = art::kCoverBlack;
constexpr Rgb kMarkGreen{64, 255, 64};
constexpr Rgb kFrameLight{229, 229, 229};
constexpr Rgb kFrameShade{196, 196, 196};
constexpr Rgb kCyan{0, 255, 255};
constexpr Rgb kCaption = art::kWhite;
constexpr double kCaptionSize = 9;

// The screen's rounded shape with hard edges, so its colour stays exact.
void fill_screen(cairo_t* cr, Rgb c) {
  cairo_save(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  art::fill_rounded_rect(cr, kScreenX, kScreenY, kScreenW, kScreenH, kScreenRadius, c);
  cairo_restore(cr);
}

void caption(cairo_t* cr, double x, double baseline, const char* s, Rgb c = kCaption) {
  art::text(cr, x, baseline, s, Font::kNarrow, kCaptionSize, c);
}

// The captions of the four lines around the readouts (COM and NAV at y 20 and
// 51 with the active frequency at x 30 and the preset at x 87, ADF at y 78,
// ATC at y 103).
void draw_legend(cairo_t* cr, char radio) {
  const char com[] = {'C', 'O', 'M', ' ', radio, '\0'};
  const char nav[] = {'N', 'A', 'V', ' ', radio, '\0'};
  const char adf[] = {'A', 'D', 'F', ' ', radio, '\0'};
  for (double baseline : {17.0, 48.0}) {
    caption(cr, 31, baseline, "ACT");
  }
  for (double baseline : {17.0, 48.0}) {
    caption(cr, 89, baseline, "PRE");
  }
  caption(cr, 56, 17, com);
  caption(cr, 56, 48, nav);
  caption(cr, 31, 76, adf);
  caption(cr, 92, 88, "TCAS");
  caption(cr, 92, 97, "AUTO REL", kCyan);
  caption(cr, 92, 113, "ATC");
  caption(cr, 92, 122, "ST BY", kCyan);
}

// The first panel's legend lies straight on the panel: the host draws every
// pixel that is not pure black, so the darkest fringe of the anti-aliased
// letters would show as specks. Fold it into black.
void clear_faint_pixels(cairo_t* cr, int limit) {
  cairo_surface_t* s = cairo_get_target(cr);
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  if (data == nullptr) {
    return;
  }
  const int w = cairo_image_surface_get_width(s);
  const int h = cairo_image_surface_get_height(s);
  const int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < w; ++x) {
      const std::uint32_t p = row[x];
      const std::uint32_t brightest = std::max({(p >> 16) & 0xFFU, (p >> 8) & 0xFFU, p & 0xFFU});
      if (brightest < static_cast<std::uint32_t>(limit)) {
        row[x] = p & 0xFF000000U;
      }
    }
  }
  cairo_surface_mark_dirty(s);
}

void draw_background(cairo_t*) {}

void draw_legend_1(cairo_t* cr) {
  draw_legend(cr, '1');
  clear_faint_pixels(cr, 64);
}

// The second panel's legend carries its own dark screen.
void draw_legend_2(cairo_t* cr) {
  fill_screen(cr, kLegendScreen);
  draw_legend(cr, '2');
}

// A one-pixel frame, lit from the upper left.
void draw_preset_frame(cairo_t* cr) {
  art::fill_rect_exact(cr, 0, 0, 43, 18, kFrameShade);
  art::fill_rect_exact(cr, 0, 0, 43, 1, kFrameLight);
  art::fill_rect_exact(cr, 0, 0, 1, 18, kFrameLight);
  art::fill_rect_exact(cr, 1, 1, 41, 16, art::kTransparent);
}

void draw_mark(cairo_t* cr, Rgb bar) {
  art::fill_rect_exact(cr, 0, 0, 10, 7, kMarkField);
  art::fill_rect_exact(cr, 2, 2, 6, 2, bar);
}
void draw_green_mark(cairo_t* cr) { draw_mark(cr, kMarkGreen); }
void draw_white_mark(cairo_t* cr) { draw_mark(cr, art::kWhite); }

void draw_cover(cairo_t* cr) { fill_screen(cr, kCover); }

}  // namespace

// Both panels carry the same bitmaps but for the legend.
ART_BITMAP("radio_1", 0x100, kWidth, kHeight, draw_background);
ART_BITMAP_KEYS("radio_1", 0x1100, 43, 18, draw_preset_frame, kFrameLight, kFrameShade);
ART_BITMAP_KEYS("radio_1", 0x1400, 10, 7, draw_green_mark, kMarkField, kMarkGreen);
ART_BITMAP_KEYS("radio_1", 0x1500, kWidth, kHeight, draw_cover, kCover);
ART_BITMAP_KEYS("radio_1", 0x1600, kWidth, kHeight, draw_legend_1, art::kWhite, kCyan);
ART_BITMAP_KEYS("radio_1", 0x1700, 10, 7, draw_white_mark, kMarkField, art::kWhite);

ART_BITMAP("radio_2", 0x100, kWidth, kHeight, draw_background);
ART_BITMAP_KEYS("radio_2", 0x1100, 43, 18, draw_preset_frame, kFrameLight, kFrameShade);
ART_BITMAP_KEYS("radio_2", 0x1400, 10, 7, draw_green_mark, kMarkField, kMarkGreen);
ART_BITMAP_KEYS("radio_2", 0x1500, kWidth, kHeight, draw_cover, kCover);
ART_BITMAP_KEYS("radio_2", 0x1700, 10, 7, draw_white_mark, kMarkField, art::kWhite);
ART_BITMAP_KEYS("radio_2", 0x1900, kWidth, kHeight, draw_legend_2, kLegendScreen, art::kWhite,
                kCyan);
