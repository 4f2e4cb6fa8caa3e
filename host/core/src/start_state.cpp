#include "panelhost/start_state.h"

#include <array>

namespace panelhost {

namespace {

// Lamps out and messages quiet where 0 would light or show them, the radios
// on common frequencies, the transponder on 1200 and the altimeter at
// standard. Engines, speeds and attitude stay 0: an aircraft at rest, its
// engines, oil and air at a standard day's 15 degrees Celsius (519 Rankine),
// the cabin at 20.
constexpr std::array<std::pair<std::uint32_t, FLOAT64>, 25> kQuiet = {{
    {67, 1},        // stall_warning: frame 1, the lamp dark
    {376, 2},       // left_fuel_low_pressure: no message
    {377, 2},       // right_fuel_low_pressure: no message
    {868, 2},       // passenger_door: no message
    {23, 0x2150},   // com1_active_bcd: 121.50
    {617, 0x1885},  // com1_preset_bcd: 118.85
    {870, 0x2200},  // com2_active_bcd: 122.00
    {871, 0x2180},  // com2_preset_bcd: 121.80
    {24, 0x1030},   // nav1_active_bcd: 110.30
    {872, 0x1170},  // nav1_preset_bcd: 111.70
    {27, 0x1380},   // nav2_active_bcd: 113.80
    {873, 0x1500},  // nav2_preset_bcd: 115.00
    {16, 0x352},    // adf_frequency_bcd: 352
    {38, 0x1200},   // transponder_code_bcd: 1200
    {75, 1013},     // altimeter_setting_mb
    {76, 29.91},    // altimeter_setting_inhg: 1013 mb
    {848, 0},       // nav_source: NAV
    {561, 519},     // left_oil_temperature, Rankine
    {571, 519},     // right_oil_temperature
    {631, 519},     // left_itt, Rankine
    {650, 519},     // right_itt
    {567, 15},      // left_egt, Celsius
    {577, 15},      // right_egt
    {800, 15},      // static_air_temperature, Celsius
    {341, 20},      // cabin_temperature, Celsius
}};

constexpr std::array<StartSwitch, 3> kSwitches = {{
    {"radio_1", 158, 9},
    {"radio_2", 158, 9},
    {"position_display", 14, 8},
}};

}  // namespace

std::optional<StartState> parse_start_state(std::string_view name) {
  if (name == "zero") return StartState::Zero;
  if (name == "quiet") return StartState::Quiet;
  if (name == "cold") return StartState::Cold;
  return std::nullopt;
}

const char* start_state_name(StartState state) {
  switch (state) {
    case StartState::Zero:
      return "zero";
    case StartState::Quiet:
      return "quiet";
    case StartState::Cold:
      return "cold";
  }
  return "zero";
}

std::span<const std::pair<std::uint32_t, FLOAT64>> start_variables(StartState state) {
  if (state == StartState::Zero) return {};
  return kQuiet;
}

std::span<const StartSwitch> start_switches() { return kSwitches; }

}  // namespace panelhost
