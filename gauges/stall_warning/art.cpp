// Stall warning lamp: a square lens marked CAUTION / STALL in a dark bezel,
// unlit as the background, lit (orange-red) as the lens laid over it at (6, 5).
#include "artwork/art.h"

namespace {

using namespace art;

// The lens, in gauge pixels.
constexpr double kLensX = 6;
constexpr double kLensY = 5;
constexpr double kLensW = 42;
constexpr double kLensH = 41;
constexpr Rgb kCaption{44, 30, 40};

// Lens face and caption with the lens's top-left corner at (x, y).
void draw_lens(cairo_t* cr, double x, double y, Rgb centre, Rgb edge) {
  cairo_pattern_t* glow = cairo_pattern_create_radial(x + kLensW / 2, y + kLensH / 2, 2,
                                                      x + kLensW / 2, y + kLensH / 2, 30);
  cairo_pattern_add_color_stop_rgb(glow, 0, centre.r / 255.0, centre.g / 255.0, centre.b / 255.0);
  cairo_pattern_add_color_stop_rgb(glow, 1, edge.r / 255.0, edge.g / 255.0, edge.b / 255.0);
  cairo_new_path(cr);
  cairo_rectangle(cr, x, y, kLensW, kLensH);
  cairo_set_source(cr, glow);
  cairo_fill(cr);
  cairo_pattern_destroy(glow);
  text_centred(cr, {x + kLensW / 2, y + 14}, "CAUTION", Font::kNarrowBold, 10, kCaption);
  text_centred(cr, {x + kLensW / 2, y + 28}, "STALL", Font::kSansBold, 11, kCaption);
}

void draw_unlit(cairo_t* cr) {
  // Bezel: dark grey, a lighter bevel towards the lens.
  fill_rounded_rect(cr, 0, 0, kLensX * 2 + kLensW, kLensY * 2 + kLensH, 4, Rgb{58, 58, 62});
  fill_rounded_rect(cr, 1.5, 1.5, kLensX * 2 + kLensW - 3, kLensY * 2 + kLensH - 3, 3,
                    Rgb{78, 78, 84});
  fill_rect(cr, kLensX - 1.5, kLensY - 1.5, kLensW + 3, kLensH + 3, Rgb{34, 34, 38});
  draw_lens(cr, kLensX, kLensY, Rgb{222, 200, 226}, Rgb{196, 172, 204});
}

void draw_lit(cairo_t* cr) { draw_lens(cr, 0, 0, Rgb{255, 148, 60}, Rgb{236, 72, 36}); }

}  // namespace

ART_BITMAP("stall_warning", 0x100, 60, 60, draw_unlit);
ART_BITMAP("stall_warning", 0x1100, 42, 41, draw_lit);
