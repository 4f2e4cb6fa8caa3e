// String elements: font lookup through fontconfig and FreeType, text layout in
// the element's box.
#pragma once

#include <cairo.h>

#include <string>
#include <string_view>

#include "frame/host_records.h"
#include "panelhost/render.h"

namespace panelhost::render::detail {

// Draw-text flag bits the host reads (the Windows DrawText values).
inline constexpr FLAGS32 DT_CENTER_BIT = 0x0001;
inline constexpr FLAGS32 DT_RIGHT_BIT = 0x0002;
inline constexpr FLAGS32 DT_VCENTER_BIT = 0x0004;
inline constexpr FLAGS32 DT_BOTTOM_BIT = 0x0008;
inline constexpr FLAGS32 DT_SINGLELINE_BIT = 0x0020;
inline constexpr FLAGS32 DT_EXPANDTABS_BIT = 0x0040;
inline constexpr FLAGS32 DT_NOCLIP_BIT = 0x0100;
inline constexpr FLAGS32 DT_EXTERNALLEADING_BIT = 0x0200;

// The em (character height) of a string's font, as a share of its box height.
inline constexpr double kEmPerBoxHeight = 0.5625;

// The em in gauge pixels for a box height: kEmPerBoxHeight of it, rounded to
// whole pixels, at least 1.
double text_em(double box_height);

// The font family a module's face name is drawn with.
std::string family_for(std::string_view face_name);

// Draws a string element's text (bytes as Windows-1252/Latin-1) in its box
// with the box's top-left at (x, y) of the current user space. `dim`
// multiplies the colours (1 = as given).
void draw_string(cairo_t* cr, const ELEMENT_STRING& element, double x, double y,
                 std::string_view text, double dim);

// Narrow texts whose em is smaller than this many output pixels are hinted
// fully and laid out on whole pixels (see set_text_options).
inline constexpr double kSmallTextEm = 8.0;
inline constexpr const char* kNarrowFamily = "Liberation Sans Narrow";

// The font options every text is drawn with (fixed, so output does not depend
// on the desktop's settings), for a text of `device_em` output pixels: slight
// hinting and unrounded advances, so a text is laid out alike at every scale;
// in the narrow face below kSmallTextEm full hinting and advances rounded to
// whole pixels, so the letters of small type keep a gap between them instead
// of running together.
void set_text_options(cairo_t* cr, double device_em = kSmallTextEm, bool narrow = false);

}  // namespace panelhost::render::detail
