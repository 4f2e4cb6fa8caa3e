// The gauge module frame: the exported records, the gauge callback skeleton,
// the variable-table refresh, the "display" binding and the small helpers all
// gauges share. Modules hold only static data and free functions; nothing here
// allocates or throws.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "frame/host_records.h"

// The two exported records the host looks for. `ImportTable` lives in the
// frame; every module defines its own `Linkage` with `frame::linkage()`.
extern "C" {
GAUGE_EXPORT extern GAUGESLINKAGE Linkage;
GAUGE_EXPORT extern IMPORTTABLE ImportTable;
}

// Platform calls the modules make (winmm and user32 on Windows; the host and the
// frame provide stand-ins elsewhere).
#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// mmsystem.h needs the types from windows.h: keep it in its own block.
#include <mmsystem.h>
#else
extern "C" {
// Provided by the host process: records the call.
int PlaySoundA(const char* sound, void* module, std::uint32_t flags);
// Formats like the Windows function: integer, character and string conversions
// only, at most 1024 bytes including the terminator.
int wsprintfA(char* out, const char* format, ...);
int wvsprintfA(char* out, const char* format, va_list args);
}
#endif

namespace frame {

inline constexpr int WSPRINTF_MAX = 1024;

// Host services ----------------------------------------------------------------

// The services table the host wrote into ImportTable (null before loading).
const PANELS* services();
void lookup_var(MODULE_VAR* var);
void trigger_key_event(ID32 event_id);

// Gauge callback skeleton -------------------------------------------------------

// What a module's gauge callback does beyond the shared service dispatch.
struct GaugeBehaviour {
  MODULE_VAR* table;         // module-variable table, refreshed on PRE_UPDATE
  std::uint32_t table_size;  // 0 for modules without one
  MODULE_VAR* display;       // the "display" binding, or null
  void (*after_update)();    // extra PRE_UPDATE work after the refresh, or null
  void (*first_draw)();      // extra first-draw work (state reset), or null
};

// Handles one service id for the module's gauge: PRE_INITIALIZE binds
// "display", PRE_UPDATE refreshes the table, PRE_DRAW does the first-draw work
// once. Every other id does nothing.
void dispatch(const GaugeBehaviour& behaviour, std::int32_t service_id);

// The module's first-draw flag: 0 at load, 1 from the first PRE_DRAW on.
std::int32_t first_draw_done();

// "display" ----------------------------------------------------------------------

inline constexpr const char* DISPLAY_VARIABLE = "display";

// True when the binding has storage and it holds a value other than 0. A failed
// binding reads as 0.
bool display_on(const MODULE_VAR& display);

// Callback body shared by the screen-off overlays: hidden while the display is
// on, shown while it is off (or unbound); the bright flag is left alone.
// Returns the overlay's own source value.
FLOAT64 screen_off_overlay(ELEMENT_ICON* overlay, const MODULE_VAR& display);

// Callbacks of elements with nothing to compute: each lights its element and
// returns the element's own source value on its axis (0 without a source).
FLOAT64 FSAPI source_value_cb(ELEMENT_ICON* e);
FLOAT64 FSAPI source_x_cb(ELEMENT_SLIDER* e);
FLOAT64 FSAPI source_y_cb(ELEMENT_SLIDER* e);
FLOAT64 FSAPI source_x_cb(ELEMENT_MOVING_IMAGE* e);
FLOAT64 FSAPI source_y_cb(ELEMENT_MOVING_IMAGE* e);
FLOAT64 FSAPI source_x_cb(ELEMENT_SPRITE* e);
FLOAT64 FSAPI source_y_cb(ELEMENT_SPRITE* e);
FLOAT64 FSAPI source_rotation_cb(ELEMENT_SPRITE* e);

// Flags ------------------------------------------------------------------------

inline void set_bright(ELEMENT_HEADER& h) { h.image_flags |= IMAGE_BRIGHT; }
inline void set_hidden(ELEMENT_HEADER& h, bool hidden) {
  if (hidden) {
    h.image_flags |= IMAGE_HIDDEN;
  } else {
    h.image_flags &= ~IMAGE_HIDDEN;
  }
}
inline bool is_hidden(const ELEMENT_HEADER& h) { return (h.image_flags & IMAGE_HIDDEN) != 0; }
inline bool is_bright(const ELEMENT_HEADER& h) { return (h.image_flags & IMAGE_BRIGHT) != 0; }

// Numbers ----------------------------------------------------------------------

// The value passed through a 32-bit float (round to nearest even). Values beyond
// the float range become infinities, NaN stays NaN.
FLOAT64 round_single(FLOAT64 v);

// Truncation toward zero to a signed 32-bit integer. Defined for every input:
// NaN gives 0, values beyond the range saturate to INT32_MIN / INT32_MAX.
std::int32_t to_int32(FLOAT64 v);

// The low 32 bits of the value truncated toward zero, as an unsigned integer
// (two's complement for negative values). NaN and infinities give 0.
std::uint32_t low_bits_u32(FLOAT64 v);

// Text -------------------------------------------------------------------------

// printf-style write into the string element's host buffer, cut at its
// capacity (always terminated). Nothing is written when the host gave no
// buffer. Returns the number of characters stored.
int write_text(ELEMENT_STRING* e, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    ;

// A fixed text (a label) into the element's buffer, cut the same way.
int write_label(ELEMENT_STRING* e, const char* label);

// Bounded printf into any buffer of `capacity` bytes.
int format_bounded(char* out, std::uint32_t capacity, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

// Record builders: constant expressions so every record stays statically
// initialised ---------------------------------------------------------------------

constexpr ELEMENT_HEADER header(std::uint32_t kind, std::int32_t bitmap, PIXPOINT position,
                                PIXPOINT offset, GAUGEHDR* gauge, ELEMENT_HEADER* next,
                                const char* name) {
  return ELEMENT_HEADER{kind, bitmap, position, offset, gauge, next, {{0, 0}}, IMAGE_FLAGS_AT_LOAD,
                        0,    name};
}

constexpr MODULE_VAR var(std::uint32_t token) { return MODULE_VAR{token, nullptr, 0, 0.0, 0.0}; }

// The string element as every string of this system is set up: one source
// variable (0 for none; the second and third stay unused), weight 500,
// character set 1, draw-text flags 0x4240, third colour black. The host fills
// in the text buffer.
inline constexpr std::int32_t STRING_FONT_WEIGHT = 500;
inline constexpr std::uint8_t STRING_CHAR_SET = 1;
inline constexpr FLAGS32 STRING_DRAW_TEXT_FLAGS = 0x4240;

constexpr ELEMENT_STRING string_element(ELEMENT_HEADER header, std::uint32_t token,
                                        StringCallback callback, PIXPOINT box,
                                        COLORREF32 text_color, COLORREF32 second_color,
                                        const char* font) {
  ELEMENT_STRING s{};
  s.header = header;
  s.source[0] = var(token);
  s.source[1] = var(0);
  s.source[2] = var(0);
  s.callback = callback;
  s.box = box;
  s.text_color = text_color;
  s.second_color = second_color;
  s.third_color = 0x000000;
  for (std::size_t i = 0; i + 1 < FONT_FACE_CAPACITY && font[i] != '\0'; ++i) {
    s.font_face[i] = font[i];
  }
  s.font_weight = STRING_FONT_WEIGHT;
  s.char_set = STRING_CHAR_SET;
  s.draw_text_flags = STRING_DRAW_TEXT_FLAGS;
  s.text = nullptr;
  s.text_capacity = 0;
  return s;
}

constexpr MOUSERECT parent_rect() {
  return MOUSERECT{MOUSE_RECT_PARENT, {0, 0, 0, 0}, CURSOR_NONE, 0, 0, 0, nullptr, 0};
}
constexpr MOUSERECT child_rect(PIXBOX box, std::uint32_t cursor, FLAGS32 flags,
                               MouseHandler handler) {
  return MOUSERECT{MOUSE_RECT_CHILD, box, cursor, 0, flags, 0, handler, 0};
}
constexpr MOUSERECT end_parent_rect() {
  return MOUSERECT{MOUSE_RECT_END_PARENT, {0, 0, 0, 0}, 0, 0, 0, 0, nullptr, 0};
}
constexpr MOUSERECT end_of_list() {
  return MOUSERECT{MOUSE_RECT_EOL, {0, 0, 0, 0}, 0, 0, 0, 0, nullptr, 0};
}

struct GaugeRoutines {
  GaugeRoutine query;
  GaugeRoutineArg install;
  GaugeRoutine initialize;
  GaugeRoutine update;
  GaugeRoutineArg generate;
  GaugeRoutine draw;
  GaugeRoutine kill;
};

constexpr GAUGEHDR gauge_header(const char* name, ELEMENT_HEADER** elements, MOUSERECT* rects,
                                GaugeCallback callback, GaugeRoutines routines = {}) {
  return GAUGEHDR{GAUGE_HEADER_VERSION,
                  name,
                  elements,
                  routines.query,
                  routines.install,
                  routines.initialize,
                  routines.update,
                  routines.generate,
                  routines.draw,
                  routines.kill,
                  0,
                  GAUGE_DEFAULT_SIZE_MM,
                  0,
                  rects,
                  callback,
                  0,
                  nullptr};
}

void FSAPI module_init();
void FSAPI module_deinit();

constexpr GAUGESLINKAGE linkage(GAUGEHDR* gauge) {
  return GAUGESLINKAGE{GAUGE_MODULE_ID,      module_init,     module_deinit, 0, 0,
                       GAUGE_MODULE_VERSION, {gauge, nullptr}};
}

}  // namespace frame
