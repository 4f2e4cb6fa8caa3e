#!/usr/bin/env bash
# Renders the default panel in cruise flight and prints where the PNG went.
# Usage: tools/main_job.sh [OUT.png]   (build first: cmake --preset default &&
# cmake --build build/default; PANEL_BUILD_DIR picks another build directory)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PANEL_BUILD_DIR:-$root/build/default}
out=${1:-$build/main_panel.png}

# Cruise at FL240, 250 knots, heading 137 on course 137 with the autopilot and
# autothrottle engaged, both engines at cruise power, gear and flaps up, doors
# closed, stall lamp dark, NAV1 110.95 and NAV2 112.30 tuned, COM 118.95.
# `panelhost vars` says what each variable is. --screens-on switches the
# screens on after the first draw (the display modules start dark); the click
# selects the COM line of the first radio panel.
exec "$build/bin/panelhost" render --panel --out "$out" --screens-on \
  --var indicated_airspeed=250 --var altitude=24000 --var altimeter_setting_mb=1013.2 \
  --var altimeter_setting_inhg=29.92 --var pitch=2.5 --var bank=-5 --var inclinometer_ball=3 \
  --var heading_magnetic=137 --var stall_warning=1 --var heading_indicated=137 --var selected_heading=140 \
  --var selected_course=137 --var wind_direction=290 --var wind_speed=35 --var heading_mode_active=1 \
  --var course_mode_active=1 --var autopilot_engaged=1 --var autothrottle_engaged=1 \
  --var altitude_hold_active=1 --var flight_director_active=1 --var flight_director_pitch=2.5 \
  --var flight_director_bank=-5 --var vertical_speed=0 --var nav_source=0 --var altitude_metres=7315 \
  --var ground_elevation=38400 --var static_air_temperature=-33 --var total_air_temperature=-0.07 \
  --var nav1_active_bcd=0x1095 --var nav2_active_bcd=0x1230 --var nav1_distance=42.5 \
  --var nav2_distance=18.2 --var nav1_signal=300 --var nav2_signal=300 --var com1_active_bcd=0x1895 \
  --var com1_preset_bcd=0x1212 --var nav1_preset_bcd=0x1150 --var com2_active_bcd=0x1265 \
  --var com2_preset_bcd=0x1355 --var nav2_preset_bcd=0x1135 --var adf_frequency_bcd=0x352 \
  --var transponder_code_bcd=0x2000 --var local_time_hours=14 --var local_time_minutes=25 \
  --var local_time_seconds=40 --var utc_hours=13 --var utc_minutes=25 --var latitude=5113000 \
  --var longitude=-9500000000000 --var waypoint_latitude=5240000 --var waypoint_longitude=-95000000 \
  --var left_n1=85.2 --var right_n1=85.0 --var left_n2=92.1 --var right_n2=92.3 --var left_itt=1842 \
  --var right_itt=1836 --var left_oil_temperature=654 --var right_oil_temperature=656 \
  --var left_oil_pressure=8640 --var right_oil_pressure=8496 --var left_fan=80 --var right_fan=79 \
  --var left_fuel_flow=1150 --var right_fuel_flow=1140 --var left_fuel_quantity=5200 \
  --var right_fuel_quantity=5150 --var left_egt=640 --var right_egt=655 --var cabin_temperature=22 \
  --var parking_brake=0 --var spoilers_armed=0 --var gear_position=0 --var flaps_position=0 \
  --var left_fuel_low_pressure=2 --var right_fuel_low_pressure=2 --var passenger_door=2 \
  cycle click:radio_1:9,30 cycle
