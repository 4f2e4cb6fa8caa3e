// What `inspect --panel` and `render --panel` share: the panel's gauges keyed
// by their panel.cfg entry, and a click step routed to a panel point or to a
// named gauge's own pixel. Only for builds with the renderer.
#pragma once

#include <cstdio>
#include <vector>

#include "panelhost/inspect.h"
#include "panelhost/panel.h"
#include "panelhost/scenario.h"

namespace panelhost::app {

inline std::vector<InspectedGauge> panel_gauges(const render::Panel& panel) {
  std::vector<InspectedGauge> gauges;
  for (std::size_t i = 0; i < panel.size(); ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "gauge%02d", panel.entry(i).number);
    gauges.push_back({key, panel.entry(i).module, &panel.gauge(i)});
  }
  return gauges;
}

inline bool click_panel(render::Panel& panel, const Step& s) {
  return s.gauge.empty() ? panel.click(s.x, s.y, s.click)
                         : panel.click_gauge(s.gauge, s.x, s.y, s.click);
}

}  // namespace panelhost::app
