// Screens power: switches the display screens on while the aircraft's
// avionics are powered, through the named host variable "display" that the
// display gauges read.
//
// On every update it reads the avionics master switch (host token 440, 0x1B8:
// non-zero while the avionics bus is powered) and, while it is on, writes 1
// into "display" (again on every update: a display gauge that starts drawing
// writes 0 there on its first draw). When the avionics go off it writes 0 once
// and then leaves "display" alone, so whatever else sets it keeps working.
#include <cmath>

#include "frame/frame.h"

namespace {

constexpr std::uint32_t kAvionicsMasterSwitch = 440;  // 0x1B8

extern GAUGEHDR gauge_header;

MODULE_VAR avionics[] = {frame::var(kAvionicsMasterSwitch)};
MODULE_VAR display = frame::var(0);
std::int32_t was_powered = 0;

void write_display(std::int32_t value) {
  if (display.value_ptr != nullptr) *static_cast<std::int32_t*>(display.value_ptr) = value;
}

void FSAPI gauge_callback(GAUGEHDR*, std::int32_t service_id, std::uint32_t) {
  switch (service_id) {
    case PANEL_SERVICE_PRE_INITIALIZE:
      if (const PANELS* p = frame::services(); p != nullptr && p->initialize_var_by_name) {
        p->initialize_var_by_name(&display, frame::DISPLAY_VARIABLE);
      }
      break;
    case PANEL_SERVICE_PRE_UPDATE: {
      frame::lookup_var(&avionics[0]);
      const FLOAT64 v = avionics[0].value;
      const std::int32_t powered = v != 0 && !std::isnan(v) ? 1 : 0;
      if (powered) {
        write_display(1);
      } else if (was_powered) {
        write_display(0);
      }
      was_powered = powered;
      break;
    }
    default:
      break;
  }
}

ELEMENT_STATIC_IMAGE nothing = {frame::header(ELEMENT_TYPE_STATIC_IMAGE, 0x100, {0, 0}, {0, 0},
                                              &gauge_header, nullptr, "nothing")};

ELEMENT_HEADER* element_list[] = {&nothing.header, nullptr};

MOUSERECT mouse_rects[] = {frame::parent_rect(), frame::end_parent_rect(), frame::end_of_list()};

GAUGEHDR gauge_header =
    frame::gauge_header("screens_power", element_list, mouse_rects, gauge_callback);

}  // namespace

GAUGESLINKAGE Linkage = frame::linkage(&gauge_header);
