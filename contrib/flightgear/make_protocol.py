#!/usr/bin/env python3
"""Writes contrib/flightgear/panelhost.xml (FlightGear's generic output
protocol for the panel) and the table of it in docs/live-data.md, from the one
list below.

Each row: the panel's variable (a dictionary name or a derived name), the
FlightGear property, factor, offset, printf format, and a note. A row without
a property sends a constant: the value that keeps a variable FlightGear does
not have quiet.

Usage: contrib/flightgear/make_protocol.py   (from the top of the tree)
"""

import re

# name, property, factor, offset, format, note
ROWS = [
    # Flight instruments
    ("indicated_airspeed", "/instrumentation/airspeed-indicator/indicated-speed-kt", 1, 0, "%.1f", "knots"),
    ("altitude", "/instrumentation/altimeter/indicated-altitude-ft", 1, 0, "%.1f", "feet, as the altimeter reads"),
    ("altitude_ft_msl", "/position/altitude-ft", 1, 0, "%.1f", "feet; the host makes metres of it"),
    ("ground_elevation_ft", "/position/ground-elev-ft", 1, 0, "%.1f", "feet; the host makes 1/256 metre of it"),
    ("vertical_speed", "/velocities/vertical-speed-fps", 60, 0, "%.0f", "feet per second to feet per minute, climbing positive"),
    ("pitch", "/orientation/pitch-deg", 1, 0, "%.2f", "degrees, nose up positive as in FlightGear"),
    ("bank", "/orientation/roll-deg", -1, 0, "%.2f", "negated: FlightGear's right wing down is positive, the panel's left wing down"),
    ("heading_indicated", "/instrumentation/heading-indicator/indicated-heading-deg", 1, 0, "%.2f", "degrees"),
    ("heading_magnetic", "/orientation/heading-magnetic-deg", 1, 0, "%.2f", "degrees"),
    ("inclinometer_ball", "/instrumentation/slip-skid-ball/indicated-slip-skid", -78.2, 0, "%.1f", "negated and scaled: FlightGear's ball is positive to the left and reaches the tube's end at 1.62; the panel's 127 is the end, right positive"),
    ("altimeter_setting_inhg", "/instrumentation/altimeter/setting-inhg", 1, 0, "%.2f", "inches of mercury"),
    ("altimeter_setting_mb", "/instrumentation/altimeter/setting-hpa", 1, 0, "%.1f", "hectopascals are millibars"),
    ("latitude_deg", "/position/latitude-deg", 1, 0, "%.7f", "degrees, north positive; the host encodes them"),
    ("longitude_deg", "/position/longitude-deg", 1, 0, "%.7f", "degrees, east positive; the host encodes them"),
    # Engines
    ("left_n1", "/engines/engine[0]/n1", 1, 0, "%.2f", "percent"),
    ("right_n1", "/engines/engine[1]/n1", 1, 0, "%.2f", "percent"),
    ("left_n2", "/engines/engine[0]/n2", 1, 0, "%.2f", "percent"),
    ("right_n2", "/engines/engine[1]/n2", 1, 0, "%.2f", "percent"),
    ("left_fan", "/engines/engine[0]/n1", 1, 0, "%.1f", "percent, N1 (0 to 100, shown divided by 100)"),
    ("right_fan", "/engines/engine[1]/n1", 1, 0, "%.1f", "percent, N1"),
    ("left_itt", "/engines/engine[0]/egt-degf", 1, 459.67, "%.1f", "Fahrenheit to Rankine (FlightGear has no ITT; its EGT stands in)"),
    ("right_itt", "/engines/engine[1]/egt-degf", 1, 459.67, "%.1f", "Fahrenheit to Rankine"),
    ("left_egt", "/engines/engine[0]/egt-degf", 5 / 9, -160 / 9, "%.1f", "Fahrenheit to Celsius"),
    ("right_egt", "/engines/engine[1]/egt-degf", 5 / 9, -160 / 9, "%.1f", "Fahrenheit to Celsius"),
    ("left_oil_temperature", "/engines/engine[0]/oil-temperature-degf", 1, 459.67, "%.1f", "Fahrenheit to Rankine"),
    ("right_oil_temperature", "/engines/engine[1]/oil-temperature-degf", 1, 459.67, "%.1f", "Fahrenheit to Rankine"),
    ("left_oil_pressure_psi", "/engines/engine[0]/oil-pressure-psi", 1, 0, "%.1f", "psi; the host makes psf of it"),
    ("right_oil_pressure_psi", "/engines/engine[1]/oil-pressure-psi", 1, 0, "%.1f", "psi"),
    ("left_fuel_flow", "/engines/engine[0]/fuel-flow_pph", 1, 0, "%.0f", "pounds per hour"),
    ("right_fuel_flow", "/engines/engine[1]/fuel-flow_pph", 1, 0, "%.0f", "pounds per hour"),
    ("left_fuel_quantity", "/consumables/fuel/tank[0]/level-lbs", 1, 0, "%.0f", "pounds"),
    ("right_fuel_quantity", "/consumables/fuel/tank[1]/level-lbs", 1, 0, "%.0f", "pounds"),
    ("left_fuel_low_pressure", None, 0, 2, "%.0f", "not in FlightGear: 2, no message (0 would be a standing caution)"),
    ("right_fuel_low_pressure", None, 0, 2, "%.0f", "not in FlightGear: 2, no message"),
    # Aircraft
    ("gear_fraction", "/gear/gear[0]/position-norm", 1, 0, "%.3f", "0 up to 1 down; the host encodes it"),
    ("flaps_fraction", "/surface-positions/flap-pos-norm", 1, 0, "%.3f", "0 up to 1 full; the host encodes it"),
    ("parking_brake", "/controls/gear/brake-parking", 1, 0, "%.0f", "0 released, 1 set"),
    ("spoilers_armed", None, 0, 0, "%.0f", "not in FlightGear: 0, not armed"),
    ("passenger_door", None, 0, 2, "%.0f", "not in FlightGear: 2, no message (0 would be a standing caution)"),
    ("stall_warning", "/sim/alarms/stall-warning", -1, 1, "%.0f", "the lamp's frame: 1 dark, 0 lit, so 1 less the alarm"),
    ("stabilizer_trim", "/controls/flight/elevator-trim", 20, 0, "%.2f", "FlightGear's -1 to 1 onto the panel's 20 units, nose down positive in both"),
    ("aileron_trim", "/controls/flight/aileron-trim", 0.17, 0, "%.4f", "-1 to 1, right wing down positive in both"),
    ("rudder_trim", "/controls/flight/rudder-trim", -0.17, 0, "%.4f", "negated: FlightGear's nose right is positive, the panel's nose left"),
    ("cabin_temperature", None, 0, 22, "%.0f", "not in FlightGear: 22 degrees Celsius"),
    # Autopilot and flight director
    ("selected_heading", "/autopilot/settings/heading-bug-deg", 1, 0, "%.1f", "degrees"),
    ("selected_altitude", "/autopilot/settings/target-altitude-ft", 1, 0, "%.0f", "feet"),
    ("altitude_hold_altitude", "/autopilot/settings/target-altitude-ft", 1, 0, "%.0f", "feet"),
    ("selected_speed", "/autopilot/settings/target-speed-kt", 1, 0, "%.0f", "knots"),
    ("selected_course", "/instrumentation/nav[0]/radials/selected-deg", 1, 0, "%.1f", "degrees"),
    ("flight_director_active", None, 0, 0, "%.0f", "not in FlightGear's generic set: 0 hides the bars"),
    ("autopilot_engaged", None, 0, 0, "%.0f", "FlightGear's autopilots keep their modes as strings: 0"),
    ("autothrottle_engaged", None, 0, 0, "%.0f", "0"),
    ("heading_mode_active", None, 0, 0, "%.0f", "0"),
    ("course_mode_active", None, 0, 0, "%.0f", "0"),
    ("altitude_hold_active", None, 0, 0, "%.0f", "0"),
    ("selected_speed_active", None, 0, 0, "%.0f", "0"),
    ("selected_mach_active", None, 0, 0, "%.0f", "0"),
    # Navigation
    ("nav_source", None, 0, 0, "%.0f", "not in FlightGear: 0, NAV"),
    ("lateral_deviation", "/instrumentation/nav[0]/heading-needle-deflection-norm", -127, 0, "%.1f", "negated and scaled: FlightGear's +1 is fly right, the panel's +127 puts the bar left"),
    ("vertical_deviation", "/instrumentation/nav[0]/gs-needle-deflection-norm", -127, 0, "%.1f", "negated and scaled: FlightGear's -1 is above the path (fly down), the panel's +127 puts the diamond down"),
    ("vertical_deviation_valid", "/instrumentation/nav[0]/gs-in-range", 1, 0, "%.0f", "1 in range"),
    ("nav1_distance", "/instrumentation/nav[0]/nav-distance", 1 / 1852, 0, "%.2f", "metres to nautical miles"),
    ("nav2_distance", "/instrumentation/nav[1]/nav-distance", 1 / 1852, 0, "%.2f", "metres to nautical miles"),
    ("nav1_signal", "/instrumentation/nav[0]/in-range", 1000, 0, "%.0f", "in range to 1000 (the distance shows above 250), else 0"),
    ("nav2_signal", "/instrumentation/nav[1]/in-range", 1000, 0, "%.0f", "in range to 1000, else 0"),
    ("vor2_relative_bearing", None, 0, 0, "%.0f", "FlightGear has the bearing to the station, not relative to the nose: 0, the pointer ahead"),
    ("waypoint_latitude_deg", "/autopilot/route-manager/wp/latitude-deg", 1, 0, "%.7f", "the route manager's next waypoint (0 without a route)"),
    ("waypoint_longitude_deg", "/autopilot/route-manager/wp/longitude-deg", 1, 0, "%.7f", "the route manager's next waypoint"),
    # Radios
    ("com1_active_mhz", "/instrumentation/comm[0]/frequencies/selected-mhz", 1, 0, "%.3f", "MHz; the host encodes BCD"),
    ("com1_preset_mhz", "/instrumentation/comm[0]/frequencies/standby-mhz", 1, 0, "%.3f", "MHz"),
    ("com2_active_mhz", "/instrumentation/comm[1]/frequencies/selected-mhz", 1, 0, "%.3f", "MHz"),
    ("com2_preset_mhz", "/instrumentation/comm[1]/frequencies/standby-mhz", 1, 0, "%.3f", "MHz"),
    ("nav1_active_mhz", "/instrumentation/nav[0]/frequencies/selected-mhz", 1, 0, "%.3f", "MHz"),
    ("nav1_preset_mhz", "/instrumentation/nav[0]/frequencies/standby-mhz", 1, 0, "%.3f", "MHz"),
    ("nav2_active_mhz", "/instrumentation/nav[1]/frequencies/selected-mhz", 1, 0, "%.3f", "MHz"),
    ("nav2_preset_mhz", "/instrumentation/nav[1]/frequencies/standby-mhz", 1, 0, "%.3f", "MHz"),
    ("adf_frequency_khz", "/instrumentation/adf[0]/frequencies/selected-khz", 1, 0, "%.1f", "kHz; the host encodes both BCD words"),
    ("transponder_code", "/instrumentation/transponder/id-code", 1, 0, "%.0f", "the squawk's four digits"),
    # Air and time
    ("static_air_temperature", "/environment/temperature-degc", 1, 0, "%.1f", "degrees Celsius"),
    ("total_air_temperature_c", "/environment/temperature-degc", 1, 0, "%.1f", "degrees Celsius (FlightGear's static; no ram rise)"),
    ("wind_speed", "/environment/wind-speed-kt", 1, 0, "%.0f", "knots"),
    ("wind_direction", "/environment/wind-from-heading-deg", 1, 0, "%.0f", "degrees, where it blows from"),
    # FlightGear keeps the local time of day as one number of seconds
    # (/sim/time/local-day-seconds); the add-on splits it, as a generic
    # protocol cannot. (The c172p's clock instrument reads 0 until it first
    # runs, and its indicated-sec counts the whole UTC day.)
    ("local_time_hours", "/panelhost/local-time/hour", 1, 0, "%.0f", "hours, by the add-on from `/sim/time/local-day-seconds` (0 without the add-on)"),
    ("local_time_minutes", "/panelhost/local-time/minute", 1, 0, "%.0f", "minutes, by the add-on"),
    ("local_time_seconds", "/panelhost/local-time/second", 1, 0, "%.0f", "seconds, by the add-on"),
    ("utc_hours", "/sim/time/utc/hour", 1, 0, "%.0f", "hours"),
    ("utc_minutes", "/sim/time/utc/minute", 1, 0, "%.0f", "minutes"),
    # Power: the screens come on with the avionics
    ("display", "/controls/switches/master-avionics", 1, 0, "%.0f", "the four screens on with the avionics master switch"),
]

# Variables the gauges read that no row sends, and why.
NOT_SENT = [
    ("flight_director_pitch, flight_director_bank", "not sent: the bars are hidden (flight_director_active 0)"),
    ("selected_mach", "not sent: shown only while selected_mach_active is 1"),
    ("unknown_104, unknown_112, unknown_331, unknown_334, unknown_378, unknown_556, unknown_740, unknown_891, unknown_892, unknown_893, unknown_900", "not sent: read by the gauges but shown by none"),
]


def fmt_number(x):
    text = "%.12g" % x
    return text


def chunk(name, prop, factor, offset, form, note):
    lines = ["   <chunk>", "    <name>%s</name>" % name]
    if prop is None:
        # A constant: FlightGear writes the format as it is.
        lines.append("    <format>%s=%s</format>" % (name, fmt_number(offset)))
    else:
        lines.append("    <type>float</type>")
        lines.append("    <node>%s</node>" % prop)
        if factor != 1:
            lines.append("    <factor>%s</factor>" % fmt_number(factor))
        if offset != 0:
            lines.append("    <offset>%s</offset>" % fmt_number(offset))
        lines.append("    <format>%s=%s</format>" % (name, form))
    lines.append("    <!-- %s -->" % note.replace("--", "-"))
    lines.append("   </chunk>")
    return "\n".join(lines)


HEADER = """<?xml version="1.0"?>
<!--
  FlightGear generic protocol: FlightGear sends the panel's live-data datagrams
  (NAME=VALUE pairs, one line per datagram) from its own properties. How to
  install it and the command lines of FlightGear and of the panel are in
  docs/live-data.md, with a table of every row.

  Written by contrib/flightgear/make_protocol.py: change the list there.
  Signs follow the panel's dictionary (`panelhost vars`): bank, rudder trim,
  the ball and the localiser and glideslope needles are negated on the way.
  Frequencies, the squawk, latitude and longitude go in the units FlightGear
  has them in, under the dictionary's derived names; the host encodes them.
  Variables FlightGear has no property for go as constants that keep them
  quiet.
-->
<PropertyList>
 <generic>
  <output>
   <binary_mode>false</binary_mode>
   <line_separator>newline</line_separator>
   <var_separator>,</var_separator>
"""

FOOTER = """  </output>
 </generic>
</PropertyList>
"""


def main():
    body = "\n".join(chunk(*row) for row in ROWS)
    with open("contrib/flightgear/panelhost.xml", "w") as fh:
        fh.write(HEADER + "\n" + body + "\n" + FOOTER)

    table = ["| variable | FlightGear property | conversion |", "|---|---|---|"]
    for name, prop, factor, offset, form, note in ROWS:
        if prop is None:
            conv = "constant %s: %s" % (fmt_number(offset), note)
            table.append("| `%s` | not in FlightGear | %s |" % (name, conv))
            continue
        parts = []
        if factor != 1:
            parts.append("x %s" % fmt_number(round(factor, 6)))
        if offset != 0:
            parts.append("+ %s" % fmt_number(round(offset, 4)))
        conv = (" ".join(parts) + ": " if parts else "") + note
        table.append("| `%s` | `%s` | %s |" % (name, prop, conv))
    for names, why in NOT_SENT:
        table.append("| %s | | %s |" % (", ".join("`%s`" % n for n in names.split(", ")), why))
    doc_path = "docs/live-data.md"
    with open(doc_path) as fh:
        doc = fh.read()
    begin, end = "<!-- flightgear table -->", "<!-- end of flightgear table -->"
    new = begin + "\n" + "\n".join(table) + "\n" + end
    if begin in doc:
        doc = re.sub(re.escape(begin) + ".*?" + re.escape(end), lambda m: new, doc, flags=re.S)
    else:
        raise SystemExit("make_protocol: %s has no %s marker" % (doc_path, begin))
    with open(doc_path, "w") as fh:
        fh.write(doc)


if __name__ == "__main__":
    main()
