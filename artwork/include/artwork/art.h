// Registering the artwork of a deliverable.
//
// Each gauges/<dir>/art.cpp draws the bitmaps of its deliverable(s) and
// registers each one with a line at namespace scope:
//
//   #include "artwork/art.h"
//
//   namespace {
//   void draw_card(cairo_t* cr) { ... }  // the canvas starts pure black
//   }
//   ART_BITMAP("compass", 0x1100, 180, 180, draw_card);
//
// The canvas is width x height pixels, origin at the top-left pixel corner,
// opaque pure black (RGB 0, 0, 0) on entry: whatever stays pure black is
// transparent. Draw with the helpers of artwork/draw.h or plain Cairo. Never
// draw pure black on purpose: use a near-black (art::kCoverBlack) where a dark
// area must hide what lies below.
//
// Variants:
//   ART_BITMAP_KEYS("eicas_upper", 0x1800, 300, 300, draw, art::Rgb{8, 8, 8})
//       keeps the listed colours exact through colour reduction (pure black and
//       the mask-window colour RGB 1, 1, 1 are always kept);
//   ART_BITMAP_24("pfd", 0x1100, 200, 400, draw)
//       writes a 24-bit bitmap instead of an 8-bit palettised one.
//
// artgen builds from every gauges/*/art.cpp; `artgen --list` shows what is
// registered, `artgen --png <deliverable> <dir>` also writes PNG previews.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "artwork/draw.h"

namespace art {

using DrawFn = void (*)(cairo_t*);

struct BitmapDef {
  std::string deliverable;
  std::uint32_t id = 0;
  int width = 0;
  int height = 0;
  DrawFn draw = nullptr;
  std::vector<Rgb> keys;  // colours kept exact besides 0,0,0 and 1,1,1
  int bits = 8;           // 8 (palettised) or 24
};

// Adds a bitmap to the registry (used by the macros below).
struct Registrar {
  Registrar(const char* deliverable, std::uint32_t id, int width, int height, DrawFn draw,
            std::initializer_list<Rgb> keys = {}, int bits = 8);
};

// Every registered bitmap, ordered by deliverable, then id.
std::vector<BitmapDef> registered_bitmaps();
// The bitmaps of one deliverable, ordered by id (empty if none).
std::vector<BitmapDef> bitmaps_of(const std::string& deliverable);
// The names of the deliverables that have artwork, sorted.
std::vector<std::string> deliverables();

}  // namespace art

#define ART_CONCAT_INNER(a, b) a##b
#define ART_CONCAT(a, b) ART_CONCAT_INNER(a, b)

#define ART_BITMAP(deliverable, id, width, height, draw)                                     \
  static const ::art::Registrar ART_CONCAT(art_registrar_, __LINE__)(deliverable, id, width, \
                                                                     height, draw)

#define ART_BITMAP_KEYS(deliverable, id, width, height, draw, ...)                           \
  static const ::art::Registrar ART_CONCAT(art_registrar_, __LINE__)(deliverable, id, width, \
                                                                     height, draw, {__VA_ARGS__})

#define ART_BITMAP_24(deliverable, id, width, height, draw)                                  \
  static const ::art::Registrar ART_CONCAT(art_registrar_, __LINE__)(deliverable, id, width, \
                                                                     height, draw, {}, 24)
