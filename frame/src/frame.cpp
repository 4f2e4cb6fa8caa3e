/*
 * Connects a gauge module to the panel host and supplies guarded number and text helpers. The
 * host's services are reached through ImportTable, and calls to them are skipped while the table
 * or the slot is null. dispatch turns host callbacks into binding the display variable, refreshing
 * the variable table and a one-time first draw. Element callbacks return values already held in
 * their records, so they fetch nothing themselves.
 */
#include "frame/frame.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

extern "C" {
IMPORTTABLE ImportTable = {{IMPORT_ID_PANELS, nullptr}, {0, nullptr}};
}

namespace frame {
namespace {
// One flag for the whole module, not one per behaviour: the first PRE_DRAW handled by dispatch
// uses it up.
std::int32_t first_draw_flag = 0;
}  // namespace

const PANELS* services() { return static_cast<const PANELS*>(ImportTable.panels.ptr); }

void lookup_var(MODULE_VAR* var) {
  const PANELS* p = services();
  if (p != nullptr && p->lookup_var != nullptr) {
    p->lookup_var(var);
  }
}

void trigger_key_event(ID32 event_id) {
  const PANELS* p = services();
  if (p != nullptr && p->trigger_key_event != nullptr) {
    p->trigger_key_event(event_id, 0);
  }
}

void dispatch(const GaugeBehaviour& behaviour, std::int32_t service_id) {
  switch (service_id) {
    case PANEL_SERVICE_PRE_INITIALIZE:
      if (behaviour.display != nullptr) {
        const PANELS* p = services();
        if (p != nullptr && p->initialize_var_by_name != nullptr) {
          p->initialize_var_by_name(behaviour.display, DISPLAY_VARIABLE);
        }
      }
      break;
    case PANEL_SERVICE_PRE_UPDATE:
      // The whole table is refreshed before after_update runs, so that hook can combine entries
      // from the same pass. Without a host the entries keep their old values and the hook still
      // runs.
      for (std::uint32_t i = 0; i < behaviour.table_size; ++i) {
        lookup_var(&behaviour.table[i]);
      }
      if (behaviour.after_update != nullptr) {
        behaviour.after_update();
      }
      break;
    case PANEL_SERVICE_PRE_DRAW:
      if (first_draw_flag == 0) {
        // Set before the hook runs, so first_draw_done() already reads 1 inside it. It is also set
        // when the display is unbound, so zeroing is not retried later.
        first_draw_flag = 1;
        if (behaviour.display != nullptr && behaviour.display->value_ptr != nullptr) {
          *static_cast<std::int32_t*>(behaviour.display->value_ptr) = 0;
        }
        if (behaviour.first_draw != nullptr) {
          behaviour.first_draw();
        }
      }
      break;
    default:
      break;
  }
}

std::int32_t first_draw_done() { return first_draw_flag; }

// Reads the live integer through value_ptr, not the value field; an unbound variable counts as
// off.
bool display_on(const MODULE_VAR& display) {
  return display.value_ptr != nullptr && *static_cast<const std::int32_t*>(display.value_ptr) != 0;
}

FLOAT64 screen_off_overlay(ELEMENT_ICON* overlay, const MODULE_VAR& display) {
  set_hidden(overlay->header, display_on(display));
  return overlay->source.value;
}

FLOAT64 FSAPI source_value_cb(ELEMENT_ICON* e) {
  set_bright(e->header);
  return e->source.value;
}
FLOAT64 FSAPI source_x_cb(ELEMENT_SLIDER* e) {
  set_bright(e->header);
  return e->source_x.value;
}
FLOAT64 FSAPI source_y_cb(ELEMENT_SLIDER* e) {
  set_bright(e->header);
  return e->source_y.value;
}
FLOAT64 FSAPI source_x_cb(ELEMENT_MOVING_IMAGE* e) {
  set_bright(e->header);
  return e->source_x.value;
}
FLOAT64 FSAPI source_y_cb(ELEMENT_MOVING_IMAGE* e) {
  set_bright(e->header);
  return e->source_y.value;
}
FLOAT64 FSAPI source_x_cb(ELEMENT_SPRITE* e) {
  set_bright(e->header);
  return e->source_x.value;
}
FLOAT64 FSAPI source_y_cb(ELEMENT_SPRITE* e) {
  set_bright(e->header);
  return e->source_y.value;
}
FLOAT64 FSAPI source_rotation_cb(ELEMENT_SPRITE* e) {
  set_bright(e->header);
  return e->source_rotation.value;
}

FLOAT64 round_single(FLOAT64 v) {
  if (std::isnan(v)) {
    return v;
  }
  // Beyond the largest float (plus half an ulp, which still rounds down to it)
  // the conversion would be undefined; IEEE rounding gives infinity there.
  constexpr double limit = static_cast<double>(FLT_MAX) + 0x1p103;  // FLT_MAX + ulp/2
  if (v >= limit) {
    return HUGE_VAL;
  }
  if (v <= -limit) {
    return -HUGE_VAL;
  }
  // Values above FLT_MAX but under the limit round down to FLT_MAX, chosen by hand because they
  // lie outside float's range.
  if (std::fabs(v) > static_cast<double>(FLT_MAX)) {
    return v > 0 ? static_cast<double>(FLT_MAX) : -static_cast<double>(FLT_MAX);
  }
  return static_cast<double>(static_cast<float>(v));
}

// Truncates toward zero and saturates: -2.9 gives -2, 3e9 gives INT32_MAX, NaN gives 0. The range
// tests must precede the cast, which is undefined for values that do not fit.
std::int32_t to_int32(FLOAT64 v) {
  if (std::isnan(v)) {
    return 0;
  }
  if (v >= 2147483647.0) {
    return INT32_MAX;
  }
  if (v <= -2147483648.0) {
    return INT32_MIN;
  }
  return static_cast<std::int32_t>(v);
}

// Wraps modulo 2^32 instead of saturating: 4294967301.0 gives 5, and -1.0 leaves a remainder of
// -1, which becomes 4294967295.
std::uint32_t low_bits_u32(FLOAT64 v) {
  if (!std::isfinite(v)) {
    return 0;
  }
  double t = std::trunc(v);
  double m = std::fmod(t, 4294967296.0);  // exact; sign follows t
  if (m < 0) {
    m += 4294967296.0;
  }
  return static_cast<std::uint32_t>(m);
}

int write_text(ELEMENT_STRING* e, const char* format, ...) {
  if (e == nullptr || e->text == nullptr || e->text_capacity == 0) {
    return 0;
  }
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(e->text, e->text_capacity, format, args);
  va_end(args);
  if (n < 0) {
    e->text[0] = '\0';
    return 0;
  }
  // vsnprintf reports the length it wanted, not what it stored. With capacity 8 and a 10-character
  // result, this returns 7.
  return n < static_cast<int>(e->text_capacity) ? n : static_cast<int>(e->text_capacity) - 1;
}

// The label is passed as an argument, not as the format, so a percent sign in it prints literally.
int write_label(ELEMENT_STRING* e, const char* label) { return write_text(e, "%s", label); }

int format_bounded(char* out, std::uint32_t capacity, const char* format, ...) {
  if (out == nullptr || capacity == 0) {
    return 0;
  }
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(out, capacity, format, args);
  va_end(args);
  if (n < 0) {
    out[0] = '\0';
    return 0;
  }
  return n < static_cast<int>(capacity) ? n : static_cast<int>(capacity) - 1;
}

void FSAPI module_init() {}
void FSAPI module_deinit() {}

}  // namespace frame

#if defined(_WIN32)
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif
