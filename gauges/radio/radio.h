// Radio control panel: declarations shared by the element records (gauge.cpp)
// and the callbacks and mouse handlers (panel.cpp). Built twice; RADIO_VARIANT
// picks the panel of the first (1) or the second (2) COM and NAV radios. The
// ADF and ATC lines of both panels work the same ADF and transponder.
#pragma once

#include "frame/frame.h"

namespace radio {

// What differs between the two panels ---------------------------------------------

struct TuneEvents {
  ID32 adf;  // 0: the area sends nothing for that line
  ID32 atc;
  ID32 com;
  ID32 nav;
};

#if RADIO_VARIANT == 1
constexpr std::int32_t kLegend = 0x1600;
constexpr std::uint32_t kComActive = 23;   // 0x17
constexpr std::uint32_t kComPreset = 617;  // 0x269
constexpr std::uint32_t kNavActive = 24;   // 0x18
constexpr std::uint32_t kNavPreset = 872;  // 0x368
constexpr ID32 kComRightButton = 0x10344;
constexpr ID32 kNavRightButton = 0x10390;
constexpr ID32 kComLowerLeft = 0x10064;
constexpr ID32 kComUpperLeft = 0x10065;
constexpr ID32 kComLowerRight = 0x10066;
constexpr ID32 kComUpperRight = 0x10067;
constexpr ID32 kNavLowerLeft = 0x10068;
constexpr ID32 kNavUpperLeft = 0x10069;
constexpr ID32 kNavLowerRight = 0x1006A;
constexpr ID32 kNavUpperRight = 0x1006B;
#elif RADIO_VARIANT == 2
constexpr std::int32_t kLegend = 0x1900;
constexpr std::uint32_t kComActive = 870;  // 0x366
constexpr std::uint32_t kComPreset = 871;  // 0x367
constexpr std::uint32_t kNavActive = 27;   // 0x1B
constexpr std::uint32_t kNavPreset = 873;  // 0x369
constexpr ID32 kComRightButton = 0x1038C;
constexpr ID32 kNavRightButton = 0x10394;
constexpr ID32 kComLowerLeft = 0x10384;
constexpr ID32 kComUpperLeft = 0x10385;
constexpr ID32 kComLowerRight = 0x10386;
constexpr ID32 kComUpperRight = 0x10388;
// The second NAV radio's events are the first one's plus 4, all four of them.
constexpr ID32 kNavLowerLeft = 0x1006C;
constexpr ID32 kNavUpperLeft = 0x1006D;
constexpr ID32 kNavLowerRight = 0x1006E;
constexpr ID32 kNavUpperRight = 0x1006F;
#else
#error "RADIO_VARIANT must be 1 or 2"
#endif

// Shared by both panels.
constexpr std::uint32_t kAdfFrequency = 16;  // 0x10: hundreds, tens and units in BCD
constexpr std::uint32_t kAdfExtra = 18;      // 0x12: thousands (bits 8-11), tenths (bits 0-3)
constexpr std::uint32_t kAtcCode = 38;       // 0x26: four BCD digits

// Module state: 32-bit integers, zeroed on the first draw --------------------------

// At most one line flag is 1; each holds only 0 or 1.
extern std::int32_t com_line_selected;
extern std::int32_t nav_line_selected;
extern std::int32_t adf_line_selected;
extern std::int32_t atc_line_selected;
extern std::int32_t radio_display_on;

// The module-variable table: the ADF frequency's extra digits.
extern MODULE_VAR variables[1];

void reset_state();

// Element callbacks -----------------------------------------------------------------

// Legend and white marks: always drawn.

// Preset frames and green marks: drawn while their line is selected and the
// screen is on.
template <std::int32_t& line_flag>
FLOAT64 FSAPI line_selected_cb(ELEMENT_ICON* e) {
  frame::set_hidden(e->header, !(line_flag == 1 && radio_display_on == 1));
  frame::set_bright(e->header);
  return 0.0;
}

FLOAT64 FSAPI radio_off_cover_cb(ELEMENT_ICON* e);
FLOAT64 FSAPI bcd_frequency_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI adf_frequency_cb(ELEMENT_STRING* e);
FLOAT64 FSAPI atc_code_cb(ELEMENT_STRING* e);

// Mouse handlers: each ends with the click sound and returns 0 -----------------------

std::int32_t FSAPI com_line_select(PIXPOINT* point, FLAGS32 flags);
std::int32_t FSAPI nav_line_select(PIXPOINT* point, FLAGS32 flags);
std::int32_t FSAPI adf_line_select(PIXPOINT* point, FLAGS32 flags);
std::int32_t FSAPI atc_line_select(PIXPOINT* point, FLAGS32 flags);
std::int32_t FSAPI radio_display_toggle(PIXPOINT* point, FLAGS32 flags);
std::int32_t FSAPI com_right_button(PIXPOINT* point, FLAGS32 flags);
std::int32_t FSAPI nav_right_button(PIXPOINT* point, FLAGS32 flags);
std::int32_t FSAPI tune_far_left(PIXPOINT* point, FLAGS32 flags);
std::int32_t FSAPI tune_upper_left(PIXPOINT* point, FLAGS32 flags);
std::int32_t FSAPI tune_upper_right(PIXPOINT* point, FLAGS32 flags);
std::int32_t FSAPI tune_far_right(PIXPOINT* point, FLAGS32 flags);
std::int32_t FSAPI tune_lower_left(PIXPOINT* point, FLAGS32 flags);
std::int32_t FSAPI tune_lower_right(PIXPOINT* point, FLAGS32 flags);

}  // namespace radio
