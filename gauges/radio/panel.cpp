// Radio control panel: the line selection and screen state, the readouts of
// the four lines, and the handlers of the buttons and tuning areas.
#include <cstdlib>

#include "radio.h"

namespace radio {

std::int32_t com_line_selected = 0;
std::int32_t nav_line_selected = 0;
std::int32_t adf_line_selected = 0;
std::int32_t atc_line_selected = 0;
std::int32_t radio_display_on = 0;

void reset_state() {
  com_line_selected = 0;
  nav_line_selected = 0;
  adf_line_selected = 0;
  atc_line_selected = 0;
  radio_display_on = 0;
}

namespace {

// Digits go through a small scratch text first. A nibble prints at most two
// digits (15), so the longest text is "1" + 4 x 2 digits + "." + terminator
// for a COM or NAV frequency, 4 x 2 + "." + 2 + terminator for the ADF.
constexpr int kScratch = 16;
constexpr int kNibbleDigits = 2;
static_assert(1 + 4 * kNibbleDigits + 1 + 1 <= kScratch);
static_assert(4 * kNibbleDigits + 1 + kNibbleDigits + 1 <= kScratch);

constexpr const char* kClickSound = "sound\\CLICK.WAV";

int nibble(std::uint32_t n, int shift) { return static_cast<int>((n >> shift) & 15U); }

// The scratch text read back as a number, through a 32-bit float.
FLOAT64 scratch_value(const char* scratch) {
  return frame::round_single(std::strtod(scratch, nullptr));
}

// Shown with `format`; the readouts return 13 whatever they show.
FLOAT64 show(ELEMENT_STRING* e, const char* format, FLOAT64 v) {
  frame::set_bright(e->header);
  frame::write_text(e, format, v);
  return 13.0;
}

void click_sound() { PlaySoundA(kClickSound, nullptr, SOUND_FLAGS_FILE_ASYNC); }

// Selecting a line clears the other three; selecting it again clears it.
void select_line(std::int32_t& line) {
  if (line == 0) {
    com_line_selected = 0;
    nav_line_selected = 0;
    adf_line_selected = 0;
    atc_line_selected = 0;
    line = 1;
  } else {
    line = 0;
  }
}

// A tuning area sends the event of the selected line, if it has one for it.
void tune(const TuneEvents& events) {
  if (events.adf != 0 && adf_line_selected == 1) {
    frame::trigger_key_event(events.adf);
  }
  if (events.atc != 0 && atc_line_selected == 1) {
    frame::trigger_key_event(events.atc);
  }
  if (events.com != 0 && com_line_selected == 1) {
    frame::trigger_key_event(events.com);
  }
  if (events.nav != 0 && nav_line_selected == 1) {
    frame::trigger_key_event(events.nav);
  }
  click_sound();
}

}  // namespace

// Element callbacks -----------------------------------------------------------------

// Covers the screen while it is off; the bright flag is left alone.
FLOAT64 FSAPI radio_off_cover_cb(ELEMENT_ICON* e) {
  frame::set_hidden(e->header, radio_display_on != 0);
  return 0.0;
}

// Four BCD digits, most significant first, after a leading 1: 0x1895 is 118.95.
FLOAT64 FSAPI bcd_frequency_cb(ELEMENT_STRING* e) {
  const std::uint32_t n = frame::low_bits_u32(e->source[0].value);
  char scratch[kScratch];
  wsprintfA(scratch, "1%d%d.%d%d", nibble(n, 12), nibble(n, 8), nibble(n, 4), nibble(n, 0));
  return show(e, "%.2f", scratch_value(scratch));
}

// Thousands and tenths from the table entry, hundreds, tens and units from the
// element's own source.
FLOAT64 FSAPI adf_frequency_cb(ELEMENT_STRING* e) {
  const std::uint32_t a = frame::low_bits_u32(variables[0].value);
  const std::uint32_t b = frame::low_bits_u32(e->source[0].value);
  char scratch[kScratch];
  wsprintfA(scratch, "%d%d%d%d.%d", nibble(a, 8), nibble(b, 8), nibble(b, 4), nibble(b, 0),
            nibble(a, 0));
  return show(e, "%.1f", scratch_value(scratch));
}

// The transponder code, shown as a number: leading zeros drop.
FLOAT64 FSAPI atc_code_cb(ELEMENT_STRING* e) {
  const std::uint32_t n = frame::low_bits_u32(e->source[0].value);
  char scratch[kScratch];
  wsprintfA(scratch, "%d%d%d%d", nibble(n, 12), nibble(n, 8), nibble(n, 4), nibble(n, 0));
  return show(e, "%.0f", scratch_value(scratch));
}

// Mouse handlers ----------------------------------------------------------------------

std::int32_t FSAPI com_line_select(PIXPOINT*, FLAGS32) {
  select_line(com_line_selected);
  click_sound();
  return 0;
}

std::int32_t FSAPI nav_line_select(PIXPOINT*, FLAGS32) {
  select_line(nav_line_selected);
  click_sound();
  return 0;
}

std::int32_t FSAPI adf_line_select(PIXPOINT*, FLAGS32) {
  select_line(adf_line_selected);
  click_sound();
  return 0;
}

std::int32_t FSAPI atc_line_select(PIXPOINT*, FLAGS32) {
  select_line(atc_line_selected);
  click_sound();
  return 0;
}

std::int32_t FSAPI radio_display_toggle(PIXPOINT*, FLAGS32) {
  radio_display_on = radio_display_on == 0 ? 1 : 0;
  click_sound();
  return 0;
}

std::int32_t FSAPI com_right_button(PIXPOINT*, FLAGS32) {
  frame::trigger_key_event(kComRightButton);
  click_sound();
  return 0;
}

std::int32_t FSAPI nav_right_button(PIXPOINT*, FLAGS32) {
  frame::trigger_key_event(kNavRightButton);
  click_sound();
  return 0;
}

// The tuning areas, with the event of each line (0: none). The screen flag is
// not looked at: a line selected before the screen went off still tunes.
std::int32_t FSAPI tune_far_left(PIXPOINT*, FLAGS32) {
  tune({0x10070, 0x10073, 0, 0});
  return 0;
}

std::int32_t FSAPI tune_upper_left(PIXPOINT*, FLAGS32) {
  tune({0x10071, 0x10074, kComUpperLeft, kNavUpperLeft});
  return 0;
}

std::int32_t FSAPI tune_upper_right(PIXPOINT*, FLAGS32) {
  tune({0x10072, 0x10075, kComUpperRight, kNavUpperRight});
  return 0;
}

std::int32_t FSAPI tune_far_right(PIXPOINT*, FLAGS32) {
  tune({0x1039E, 0x10076, 0, 0});
  return 0;
}

std::int32_t FSAPI tune_lower_left(PIXPOINT*, FLAGS32) {
  tune({0, 0, kComLowerLeft, kNavLowerLeft});
  return 0;
}

std::int32_t FSAPI tune_lower_right(PIXPOINT*, FLAGS32) {
  tune({0, 0, kComLowerRight, kNavLowerRight});
  return 0;
}

}  // namespace radio
