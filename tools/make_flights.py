#!/usr/bin/env python3
"""Writes the built-in flights, scenarios/flight.csv and scenarios/abnormal.csv.

Each flight is described below as the pilot flies it: power, speed, vertical
speed, bank and the moments of switches, levers and clicks. The rest follows
from those by simple physics, integrated every quarter second: heading from
bank and true airspeed, altitude from vertical speed, position from heading and
ground speed, fuel from fuel flow, engine temperatures and pressures from the
spools, navigation deviations from the aircraft's place against the runway.
Each variable then keeps only the keyframes that linear interpolation needs to
stay within a small tolerance of its course, so the files stay readable.
The physics works in the pilot's terms (positive bank: right wing down); the
files carry each variable in the sign host/variables.json gives it.

Usage: tools/make_flights.py   (rewrites both files; the host compiles them in)
"""

import json
import math
import os

DT = 0.25
FT_PER_M = 3.28  # the instruments' own factor
FIELD_ELEVATION = 400.0  # ft, both airports
NM_M = 1852.0
DEG_M = 40007000.0 / 360.0  # metres of latitude per degree


def pw(*points):
    """A piecewise-linear course through (t, v) points, held flat outside."""

    def f(t):
        if t <= points[0][0]:
            return points[0][1]
        for (t0, v0), (t1, v1) in zip(points, points[1:]):
            if t <= t1:
                return v0 + (v1 - v0) * (t - t0) / (t1 - t0) if t1 > t0 else v1
        return points[-1][1]

    return f


def steps(*points):
    """A stepped course: (t, v) points, each value from its time on."""

    def f(t):
        v = points[0][1]
        for t0, v0 in points:
            if t >= t0:
                v = v0
        return v

    return f


def smooth(value, target, tau):
    return value + (target - value) * min(1.0, DT / tau)


def bcd(freq, digits=4):
    """118.95 -> 0x1895 (the leading 1 of the frequency is implied)."""
    hundredths = int(round(freq * 100)) % 10000
    text = "%04d" % hundredths
    return int(text, 16)


class Engine:
    def __init__(self, n1, n2, light_off, ambient_c):
        self.n1 = n1
        self.n2 = n2
        self.light_off = light_off
        self.oil_temp = ambient_c
        self.ambient = ambient_c
        self.failed_at = None  # fuel cut: a failure or the shutdown
        self.last_hot = (ambient_c, ambient_c)

    def sample(self, t, alt_ft):
        n1 = self.n1(t)
        n2 = self.n2(t)
        running = n2 >= 20.0 and self.lit(t)
        # Fuel flow: from light-off, more with N1, less at altitude.
        if running:
            ff = 280.0 + max(0.0, n1 - 20.0) * 28.0
            ff *= 1.0 - 0.000012 * max(0.0, alt_ft - FIELD_ELEVATION)
        else:
            ff = 0.0
        # ITT and EGT in degrees Celsius: a start peak after light-off.
        if self.lit(t):
            itt = 380.0 + max(0.0, n1 - 20.0) * 5.1
            egt = 440.0 + max(0.0, n1 - 20.0) * 4.8
            since = t - self.light_off
            if 0 <= since < 40:
                bump = math.exp(-((since - 8.0) / 5.0) ** 2)
                itt += 260.0 * bump
                egt += 200.0 * bump
            self.last_hot = (itt, egt)
        elif self.failed_at is not None and t >= self.failed_at:
            # Fuel off: the turbine cools down towards the air around it.
            k = math.exp(-(t - self.failed_at) / 12.0)
            itt = self.ambient + (self.last_hot[0] - self.ambient) * k
            egt = self.ambient + (self.last_hot[1] - self.ambient) * k
        else:
            itt = egt = None
        self.itt = itt
        self.egt = egt
        oil_psi = min(62.0, n2 * 0.82)
        target = self.ambient + (70.0 if running else 0) + max(0.0, n1 - 30.0) * 0.35
        self.oil_temp = smooth(self.oil_temp, target, 60.0 if running else 300.0)
        return n1, n2, ff, oil_psi

    def lit(self, t):
        return t >= self.light_off and (self.failed_at is None or t < self.failed_at)


class Flight:
    """Integrates a flight from the pilot's controls."""

    def __init__(self, name, duration):
        self.name = name
        self.duration = duration
        self.columns = {}  # name -> list of values per sample
        self.events = []  # (time, text)
        self.times = [i * DT for i in range(int(round(duration / DT)) + 1)]

    def put(self, name, value):
        self.columns.setdefault(name, []).append(value)

    def at(self, t, *events):
        for e in events:
            self.events.append((round(t, 2), e))

    def clicks(self, t, gap, *events):
        for i, e in enumerate(events):
            self.at(t + i * gap, e)
        return t + len(events) * gap


RADIO = {
    "com_select": "8,30",
    "nav_select": "8,53",
    "adf_select": "6,78",
    "atc_select": "8,103",
    "display": "158,8",
    "com_swap": "148,30",
    "nav_swap": "148,55",
    "far_left": "127,125",
    "upper_left": "142,116",
    "upper_right": "157,118",
    "far_right": "173,125",
    "lower_left": "141,135",
    "lower_right": "158,135",
}


def radio(n, area, held=False):
    return "click:radio_%d:%s%s" % (n, RADIO[area], ":held" if held else "")


def simulate(f, c):
    """c: the controls. Fills f.columns sample by sample."""
    heading = c["heading0"]
    compass = heading
    x = y = 0.0  # metres east and north of the start
    alt = c["alt0"]
    fuel = [c["fuel0"], c["fuel0"]]
    engines = c["engines"]
    prev_bank = 0.0
    prev_turn = 0.0
    track = []
    vs = 0.0
    airborne = False
    f.touchdown = None
    for t in f.times:
        ias = c["ias"](t)
        bank = c["bank"](t)
        pitch = c["pitch"](t)
        tas = ias * (1.0 + 0.00002 * max(0.0, alt))
        if not airborne and f.touchdown is None and t >= c["liftoff"]:
            airborne = True
        # Vertical: altitude capture within the climb and descent limits, or
        # the 3-degree glideslope with a flare.
        if airborne:
            target = c["alt_target"](t)
            if c.get("gs_from") is not None and t >= c["gs_from"]:
                cmd = -5.31 * tas
                height = alt - FIELD_ELEVATION
                if height < 40:
                    cmd *= max(height / 40.0, 0.12)
            else:
                cmd = max(c["vs_min"](t), min(c["vs_max"](t), (target - alt) * 6.0))
            vs = smooth(vs, cmd, 2.5)
        else:
            vs = 0.0
        if airborne:
            turn = 1091.0 * math.tan(math.radians(bank)) / max(tas, 60.0)
        else:
            turn = c["taxi_turn"](t)
        heading += turn * DT
        compass = smooth(compass, heading, 2.5)
        gs = tas
        x += gs * NM_M / 3600.0 * math.sin(math.radians(heading)) * DT
        y += gs * NM_M / 3600.0 * math.cos(math.radians(heading)) * DT
        alt += vs / 60.0 * DT
        if airborne and t > c["liftoff"] + 10 and alt <= FIELD_ELEVATION + 0.3:
            airborne = False
            f.touchdown = t
            alt = FIELD_ELEVATION
            vs = 0.0
        if not airborne:
            alt = FIELD_ELEVATION
        track.append((t, x, y, alt, heading))

        lat = c["lat0"] + y / DEG_M
        lon = c["lon0"] + x / (DEG_M * math.cos(math.radians(c["lat0"])))

        f.put("indicated_airspeed", round(ias, 2))
        f.put("vertical_speed", round(vs, 1))
        f.put("altitude", round(alt, 2))
        f.put("altitude_metres", round(alt / FT_PER_M, 3))
        f.put("pitch", round(pitch, 3))
        # The pilot's bank here is positive right wing down; the instruments
        # take positive as left wing down.
        f.put("bank", round(-bank, 3))
        f.put("heading", round(heading, 3))
        f.put("compass_heading", round(compass + 1.5, 3))
        f.put("latitude", round(lat * DEG_M, 1))
        f.put("longitude", round(lon / 360.0 * 2**48))
        # Ball: out with the roll rate, and on the ground with the turn.
        roll_rate = (bank - prev_bank) / DT
        # Positive is right of centre: a turn on the ground throws the ball out
        # to the side away from the turn.
        ball = -roll_rate * 1.2 - (turn * 2.5 if not airborne else 0.0) + c["slip"](t)
        f.put("inclinometer", round(max(-120.0, min(120.0, ball)), 2))
        prev_bank = bank
        prev_turn = turn

        # Flight director: where the aircraft will be a second and a half on.
        lead = t + 1.5
        f.put("flight_director_pitch", round(c["pitch"](lead), 3))
        f.put("flight_director_bank", round(-c["bank"](lead), 3))

        # Engines.
        for side, eng in zip(("left", "right"), engines):
            n1, n2, ff, oil_psi = eng.sample(t, alt)
            fuel[0 if side == "left" else 1] -= ff / 3600.0 * DT
            f.put(side + "_n1", round(n1, 2))
            f.put(side + "_n2", round(n2, 2))
            f.put(side + "_fan", round(n1, 2))
            f.put(side + "_fuel_flow", round(ff, 1))
            itt = eng.itt if eng.itt is not None else c["ambient"](t)
            egt = eng.egt if eng.egt is not None else c["ambient"](t)
            f.put(side + "_itt", round(itt * 9 / 5 + 492, 1))
            f.put(side + "_egt", round(egt, 1))
            f.put(side + "_oil_temperature", round(eng.oil_temp * 9 / 5 + 492, 1))
            f.put(side + "_oil_pressure", round(oil_psi * 144, 0))
        f.put("left_fuel_quantity", round(fuel[0], 2))
        f.put("right_fuel_quantity", round(fuel[1], 2))

        # Air: standard lapse, TAT with the ram rise, wind with height.
        sat = c["ambient"](t) - 2.0 * (alt - FIELD_ELEVATION) / 1000.0
        tat = sat + (tas / 87.0) ** 2 * 0.5 * (1 if airborne else 0)
        f.put("static_air_temperature", round(sat, 2))
        f.put("total_air_temperature", round(tat / 256.0, 5))
        f.put("wind_speed", round(8 + 17 * min(1.0, (alt - FIELD_ELEVATION) / 5000.0), 1))
        f.put("wind_direction", round(250 + 20 * min(1.0, (alt - FIELD_ELEVATION) / 5000.0), 1))
        f.put("cabin_temperature", round(c["cabin"](t), 2))

        # Clocks.
        clock = c["clock0"] + t
        f.put("local_time_seconds", int(clock) % 60)
        f.put("local_time_minutes", int(clock // 60) % 60)
        f.put("local_time_hours", int(clock // 3600) % 24)
        f.put("utc_minutes", int(clock // 60) % 60)
        f.put("utc_hours", (int(clock // 3600) - 1) % 24)

        for name, course in c["plain"].items():
            f.put(name, course(t))
    return track


def navigation(f, c, track):
    """Localiser, glideslope, DME and the bearing pointer from the flown path:
    the runway is where the aircraft touched down, on the final course."""
    td_t = f.touchdown
    td = min(track, key=lambda s: abs(s[0] - td_t))
    _, tx, ty, _, course = td
    ux, uy = math.sin(math.radians(course)), math.cos(math.radians(course))
    # Localiser antenna 2000 m past touchdown; the glideslope antenna where the
    # 3-degree path flown from the capture meets the runway.
    lx, ly = tx + ux * 2000.0, ty + uy * 2000.0
    if c.get("gs_from") is not None:
        # A point of the final descent once its rate has settled.
        cap = min(track, key=lambda s: abs(s[0] - c["gs_from"] - 40))
        run = (cap[3] - FIELD_ELEVATION) / FT_PER_M / math.tan(math.radians(3.0))
        tx, ty = cap[1] + ux * run, cap[2] + uy * run
    vor = c["vor2"]
    prev_rel = None
    for t, x, y, alt, heading in track:
        dx, dy = x - lx, y - ly
        along = dx * ux + dy * uy  # negative before the antenna
        cross = dx * uy - dy * ux  # positive: right of the centre line
        loc_deg = math.degrees(math.atan2(cross, -along)) if along < 0 else 0.0
        lateral = max(-127.0, min(127.0, loc_deg / 2.5 * 127.0))
        gx, gy = x - tx, y - ty
        dist = math.hypot(gx, gy)
        height = (alt - FIELD_ELEVATION) / FT_PER_M
        gs_deg = math.degrees(math.atan2(height, max(dist, 1.0))) - 3.0
        # Below the glideslope the diamond stands above the centre: negative.
        vertical = max(-127.0, min(127.0, gs_deg / 0.7 * 127.0))
        valid = 1 if c["gs_valid"](t) and (t < td_t and alt > FIELD_ELEVATION + 50) else 0
        f.put("nav1_lateral_deviation", round(lateral if c["loc_alive"](t) else 0.0, 2))
        f.put("nav1_vertical_deviation", round(vertical if valid else 0.0, 2))
        f.put("nav1_glideslope_valid", valid)
        f.put("nav1_dme_distance", round(math.hypot(lx - x, ly - y) / NM_M, 3))
        vx, vy = vor[0] - x, vor[1] - y
        f.put("nav2_dme_distance", round(math.hypot(vx, vy) / NM_M, 3))
        rel = math.degrees(math.atan2(vx, vy)) - heading
        if prev_rel is not None:
            while rel - prev_rel > 180:
                rel -= 360
            while rel - prev_rel < -180:
                rel += 360
        prev_rel = rel
        f.put("bearing_pointer_angle", round(rel, 2))


def report(f, track):
    """Prints where the flight touched down, to check against its timeline."""
    heading = [s for s in track if s[0] >= (f.touchdown or 0)][0][4]
    print("%s: touchdown at %.2f s on heading %.1f" % (f.name, f.touchdown or -1, heading))


# Output ----------------------------------------------------------------------

TABLES = [
    ("flight path", ["indicated_airspeed", "vertical_speed", "altitude", "altitude_metres", "pitch",
                     "bank", "heading", "compass_heading", "inclinometer"]),
    ("flight director", ["flight_director", "flight_director_pitch", "flight_director_bank"]),
    ("left engine", ["left_n1", "left_n2", "left_fan", "left_itt", "left_egt", "left_fuel_flow",
                     "left_oil_temperature", "left_oil_pressure"]),
    ("right engine", ["right_n1", "right_n2", "right_fan", "right_itt", "right_egt",
                      "right_fuel_flow", "right_oil_temperature", "right_oil_pressure"]),
    ("fuel", ["left_fuel_quantity", "right_fuel_quantity", "left_fuel_low_pressure",
              "right_fuel_low_pressure"]),
    ("aircraft", ["gear_position", "flaps_position", "spoilers_armed", "parking_brake",
                  "passenger_door", "stabilizer_trim", "aileron_trim", "rudder_trim",
                  "stall_warning"]),
    ("autoflight", ["autopilot_engaged", "autothrottle_engaged", "heading_mode", "course_mode",
                    "gps_source", "selected_heading", "selected_course", "altitude_hold",
                    "selected_altitude", "altitude_hold_value", "speed_hold", "selected_speed",
                    "mach_hold", "selected_mach"]),
    ("navigation", ["nav1_lateral_deviation", "nav1_vertical_deviation", "nav1_glideslope_valid",
                    "nav1_dme_distance", "nav2_dme_distance", "nav1_signal", "nav2_signal",
                    "bearing_pointer_angle"]),
    ("position", ["latitude", "longitude", "waypoint_latitude", "waypoint_longitude",
                  "ground_elevation"]),
    ("radios (set once; the clicks below tune them)",
     ["com1_active_frequency", "com1_standby_frequency", "com2_active_frequency",
      "com2_standby_frequency", "nav1_active_frequency", "nav1_standby_frequency",
      "nav2_active_frequency", "nav2_standby_frequency", "adf_frequency", "adf_frequency_extra",
      "transponder_code", "baro_millibars", "baro_inches"]),
    ("air and cabin", ["static_air_temperature", "total_air_temperature", "wind_speed",
                       "wind_direction", "cabin_temperature"]),
    ("clock", ["local_time_hours", "local_time_minutes", "local_time_seconds", "utc_hours",
               "utc_minutes"]),
]

TOLERANCE = {
    "left_itt": 0.9, "right_itt": 0.9,
    "left_oil_temperature": 0.5, "right_oil_temperature": 0.5,
    "left_oil_pressure": 20.0, "right_oil_pressure": 20.0,
    "left_fuel_flow": 2.0, "right_fuel_flow": 2.0, "static_air_temperature": 0.1,
    "total_air_temperature": 0.1 / 256, "wind_speed": 0.2, "wind_direction": 0.2,
    "cabin_temperature": 0.05, "left_egt": 0.5, "right_egt": 0.5, "flight_director_pitch": 0.05, "flight_director_bank": 0.1,
    "stabilizer_trim": 0.05, "aileron_trim": 0.0005, "rudder_trim": 0.0005,
    "altitude": 1.0, "altitude_metres": 0.3, "heading": 0.05, "compass_heading": 0.2,
    "pitch": 0.05, "bank": 0.1, "indicated_airspeed": 0.2, "vertical_speed": 5.0,
    "latitude": 5.0, "longitude": 5.0 * 2**48 / 360 / 76000, "inclinometer": 1.0,
    "left_fuel_quantity": 0.5, "right_fuel_quantity": 0.5, "local_time_seconds": 0.01,
    "nav1_lateral_deviation": 0.5, "nav1_vertical_deviation": 0.5, "nav1_dme_distance": 0.01,
    "nav2_dme_distance": 0.01, "bearing_pointer_angle": 0.2,
}


def keyframes(times, values, tol):
    """Indices of the samples that linear interpolation needs (greedy)."""
    if any(isinstance(v, str) for v in values):
        raise ValueError("text")
    keep = [0]
    i = 0
    n = len(values)
    while i < n - 1:
        j = i + 1
        # Extend the segment while every sample between stays within tol.
        best = j
        while j < n:
            ok = True
            t0, v0, t1, v1 = times[i], values[i], times[j], values[j]
            for k in range(i + 1, j):
                v = v0 + (v1 - v0) * (times[k] - t0) / (t1 - t0)
                if abs(v - values[k]) > tol:
                    ok = False
                    break
            if not ok:
                break
            best = j
            j += 1
            if j - i > 400:
                break
        keep.append(best)
        i = best
    return keep


def changes(values):
    """Indices where a stepped value changes (and the first)."""
    return [0] + [i for i in range(1, len(values)) if values[i] != values[i - 1]]


STEPPED = {"gear_position", "flaps_position", "spoilers_armed", "parking_brake", "passenger_door",
           "stall_warning", "flight_director", "autopilot_engaged", "autothrottle_engaged",
           "heading_mode", "course_mode", "gps_source", "altitude_hold", "selected_altitude",
           "altitude_hold_value", "speed_hold", "selected_speed", "mach_hold", "selected_mach",
           "nav1_glideslope_valid", "left_fuel_low_pressure", "right_fuel_low_pressure",
           "waypoint_latitude", "waypoint_longitude", "local_time_hours", "local_time_minutes",
           "utc_hours", "utc_minutes", "local_time_seconds", "nav1_signal", "nav2_signal", "ground_elevation",
           "com1_active_frequency", "com1_standby_frequency", "com2_active_frequency",
           "com2_standby_frequency", "nav1_active_frequency", "nav1_standby_frequency",
           "nav2_active_frequency", "nav2_standby_frequency", "adf_frequency",
           "adf_frequency_extra", "transponder_code", "baro_millibars", "baro_inches",
           "selected_heading", "selected_course"}

HEX = {"com1_active_frequency", "com1_standby_frequency", "com2_active_frequency",
       "com2_standby_frequency", "nav1_active_frequency", "nav1_standby_frequency",
       "nav2_active_frequency", "nav2_standby_frequency", "adf_frequency", "adf_frequency_extra",
       "transponder_code"}

ONCE = {"com1_active_frequency", "com1_standby_frequency", "com2_active_frequency",
        "com2_standby_frequency", "nav1_active_frequency", "nav1_standby_frequency",
        "nav2_active_frequency", "nav2_standby_frequency", "adf_frequency", "adf_frequency_extra",
        "transponder_code", "baro_millibars", "baro_inches"}


# The generator's own names -> the dictionary's.
RENAME = {
    "heading": "heading_indicated", "compass_heading": "heading_magnetic",
    "inclinometer": "inclinometer_ball", "flight_director": "flight_director_active",
    "heading_mode": "heading_mode_active", "course_mode": "course_mode_active",
    "gps_source": "nav_source", "altitude_hold": "altitude_hold_active",
    "altitude_hold_value": "altitude_hold_altitude", "speed_hold": "selected_speed_active",
    "mach_hold": "selected_mach_active", "nav1_lateral_deviation": "lateral_deviation",
    "nav1_vertical_deviation": "vertical_deviation",
    "nav1_glideslope_valid": "vertical_deviation_valid", "nav1_dme_distance": "nav1_distance",
    "nav2_dme_distance": "nav2_distance", "bearing_pointer_angle": "vor2_relative_bearing",
    "com1_active_frequency": "com1_active_bcd", "com1_standby_frequency": "com1_preset_bcd",
    "com2_active_frequency": "com2_active_bcd", "com2_standby_frequency": "com2_preset_bcd",
    "nav1_active_frequency": "nav1_active_bcd", "nav1_standby_frequency": "nav1_preset_bcd",
    "nav2_active_frequency": "nav2_active_bcd", "nav2_standby_frequency": "nav2_preset_bcd",
    "adf_frequency": "adf_frequency_bcd", "adf_frequency_extra": "adf_frequency_extra_bcd",
    "transponder_code": "transponder_code_bcd", "baro_millibars": "altimeter_setting_mb",
    "baro_inches": "altimeter_setting_inhg",
}


def dictionary_motion():
    """name -> 'continuous' or 'discrete', from the host's variable dictionary."""
    with open("host/variables.json") as fh:
        return {v["name"]: v["motion"] for v in json.load(fh)["variables"]}


def column(name, motion):
    """The header cell: the dictionary's name, with :step where this flight
    steps a variable the dictionary calls continuous."""
    real = RENAME.get(name, name)
    if real not in motion:
        raise SystemExit("make_flights: %s is not in host/variables.json" % real)
    if name in STEPPED and motion[real] == "continuous":
        return real + ":step"
    if name not in STEPPED and motion[real] == "discrete":
        return real + ":linear"
    return real


def fmt_time(t):
    s = ("%.2f" % t).rstrip("0").rstrip(".")
    return s if s else "0"


def fmt_value(name, v):
    if name in HEX:
        return "0x%04X" % int(v)
    if isinstance(v, int) or float(v).is_integer():
        return str(int(v))
    s = ("%.5f" % v).rstrip("0").rstrip(".")
    return s if s not in ("", "-0") else "0"


def write(f, header, path):
    motion = dictionary_motion()
    out = [header.rstrip() + "\n"]
    for title, names in TABLES:
        rows = {}
        for name in names:
            values = f.columns[name]
            if name in ONCE:
                idx = [0]
            elif name in STEPPED:
                idx = changes(values)
            else:
                idx = keyframes(f.times, values, TOLERANCE.get(name, 0.05))
            for i in idx:
                rows.setdefault(i, {})[name] = fmt_value(name, values[i])
        out.append("\n# %s\n" % title)
        out.append(",".join(["time"] + [column(n, motion) for n in names]) + "\n")
        for i in sorted(rows):
            cells = [fmt_time(f.times[i])] + [rows[i].get(n, "") for n in names]
            out.append(",".join(cells) + "\n")
    out.append("\n# events\n")
    by_time = {}
    for t, e in sorted(f.events, key=lambda te: te[0]):
        by_time.setdefault(t, []).append(e)
    for t in sorted(by_time):
        out.append("@%s %s\n" % (fmt_time(t), " ".join(by_time[t])))
    with open(path, "w") as fh:
        fh.write("".join(out))


def common_plain(c):
    return c


# The normal flight ------------------------------------------------------------


def normal_flight():
    f = Flight("flight", 590.0)
    # Times of the main moments (seconds).
    T_POWER = 3.0
    T_START_L, T_START_R = 16.0, 34.0
    T_TAXI = 70.0
    T_LINEUP = 100.0
    T_ROLL = 104.0
    T_ROTATE = 131.0
    T_LIFTOFF = 134.0
    T_TURN, T_TURN_END = 176.0, 207.0
    T_LEVEL = 250.0
    T_DESCENT = 262.0
    T_INTERCEPT = 320.0  # turn onto the localiser
    T_ESTABLISHED = 348.0
    T_GS = 380.0
    T_TOUCHDOWN = 510.75  # where the glideslope meets the runway (as flown)
    T_STOP = 540.0
    T_SHUTDOWN = 556.0

    c = {}
    c["heading0"] = 100.0
    c["alt0"] = FIELD_ELEVATION
    c["fuel0"] = 5200.0
    c["lat0"], c["lon0"] = 47.4580, 8.5480
    c["clock0"] = 14 * 3600 + 25 * 60 + 40
    c["ambient"] = pw((0, 15.0))
    c["cabin"] = pw((0, 19.0), (60, 21.0), (300, 22.5), (560, 22.0))
    c["liftoff"] = T_LIFTOFF
    c["taxi_turn"] = pw((0, 0), (T_TAXI + 8, 0), (T_TAXI + 10, 9.0), (T_TAXI + 28, 9.0),
                        (T_TAXI + 30, 0), (T_LINEUP - 4, 0), (T_LINEUP - 2, 0.0),
                        (T_STOP, 0), (T_STOP + 2, -6.0), (T_STOP + 10, -6.0), (T_STOP + 12, 0))
    c["ias"] = pw((0, 0), (T_TAXI, 0), (T_TAXI + 6, 14), (T_LINEUP - 6, 14), (T_LINEUP, 0),
                  (T_ROLL, 0), (T_ROLL + 6, 30), (T_ROTATE, 135), (T_LIFTOFF + 6, 152),
                  (T_LIFTOFF + 40, 190), (T_TURN, 210), (T_LEVEL - 10, 230), (T_LEVEL + 20, 250),
                  (T_DESCENT + 10, 250), (T_INTERCEPT, 200), (T_ESTABLISHED, 170),
                  (T_GS, 150), (T_GS + 40, 138), (T_TOUCHDOWN - 8, 135), (T_TOUCHDOWN, 128),
                  (T_TOUCHDOWN + 20, 40), (T_STOP - 4, 14), (T_STOP + 12, 12), (T_SHUTDOWN, 0))
    # Vertical: climb to 5000 ft, descend to 2000 ft, the glideslope down.
    c["alt_target"] = steps((0, 5000.0), (T_DESCENT, 2000.0))
    c["vs_max"] = pw((T_LIFTOFF, 1500), (T_LIFTOFF + 5, 2300), (T_LIFTOFF + 30, 2800))
    c["vs_min"] = pw((0, -2500))
    c["gs_from"] = T_GS
    c["pitch"] = pw((0, -0.4), (T_ROTATE, -0.4), (T_LIFTOFF + 1, 13.0), (T_LIFTOFF + 30, 11.5),
                    (T_LEVEL - 20, 8.0), (T_LEVEL, 3.0), (T_LEVEL + 20, 2.2),
                    (T_DESCENT, 2.2), (T_DESCENT + 8, -2.5), (T_INTERCEPT - 12, -1.5),
                    (T_INTERCEPT + 4, 3.5), (T_GS, 4.0), (T_GS + 5, 2.0),
                    (T_TOUCHDOWN - 9, 2.0), (T_TOUCHDOWN - 2, 5.5), (T_TOUCHDOWN, 5.0),
                    (T_TOUCHDOWN + 5, -0.4))
    c["bank"] = pw((0, 0), (T_TURN, 0), (T_TURN + 4, 25.0), (T_TURN_END - 4, 25.0),
                   (T_TURN_END, 0), (T_DESCENT + 20, 0), (T_DESCENT + 23, -20.0),
                   (T_DESCENT + 36, -20.0), (T_DESCENT + 39, 0), (T_INTERCEPT, 0),
                   (T_INTERCEPT + 3, 20.0), (T_INTERCEPT + 13, 20.0), (T_INTERCEPT + 16, 0),
                   (T_ESTABLISHED + 30, 0), (T_ESTABLISHED + 32, -3.0), (T_ESTABLISHED + 36, 2.0),
                   (T_ESTABLISHED + 39, 0))
    c["slip"] = pw((0, 0))
    idle = (22.0, 61.0)

    def spool(start, lo_n1, lo_n2):
        n2 = pw((0, 0), (start, 0), (start + 10, 24), (start + 28, lo_n2))
        n1 = pw((0, 0), (start + 6, 0), (start + 12, 6), (start + 28, lo_n1))
        return n1, n2

    def power(start):
        base_n1, base_n2 = spool(start, *idle)
        n1_run = pw((0, 0), (T_TAXI, idle[0]), (T_TAXI + 3, 32), (T_TAXI + 8, 26),
                    (T_ROLL, 26), (T_ROLL + 6, 92.5), (T_LIFTOFF + 40, 92.5),
                    (T_LIFTOFF + 50, 86), (T_LEVEL - 5, 86), (T_LEVEL + 5, 78),
                    (T_DESCENT, 78), (T_DESCENT + 8, 38), (T_INTERCEPT - 8, 38),
                    (T_INTERCEPT + 4, 62), (T_GS + 5, 58), (T_TOUCHDOWN - 4, 50),
                    (T_TOUCHDOWN, idle[0]), (T_TOUCHDOWN + 2, 70), (T_TOUCHDOWN + 18, 70),
                    (T_TOUCHDOWN + 22, idle[0]), (T_SHUTDOWN, idle[0]), (T_SHUTDOWN + 14, 0))
        n2_of = lambda n1: 61.0 + (n1 - 22.0) * 0.5

        def n1(t):
            return base_n1(t) if t < T_TAXI else n1_run(t)

        def n2(t):
            if t < T_TAXI:
                return base_n2(t)
            if t >= T_SHUTDOWN:
                return max(0.0, 61.0 * (1 - (t - T_SHUTDOWN) / 24.0))
            return n2_of(n1_run(t))

        return n1, n2

    l1, l2 = power(T_START_L)
    r1, r2 = power(T_START_R)
    c["engines"] = [Engine(l1, l2, T_START_L + 9, 15.0), Engine(r1, r2, T_START_R + 9, 15.0)]

    mb0 = 1018.0
    inhg = lambda mb: round(mb * 0.02953, 2)
    wp_lat, wp_lon = 47.5320, 8.5120
    c["plain"] = {
        "flight_director": steps((0, 0), (T_LINEUP - 12, 1), (T_TOUCHDOWN + 6, 0)),
        "gear_position": steps((0, 16383), (T_LIFTOFF + 5, 8000), (T_LIFTOFF + 12, 0),
                               (T_GS - 14, 8000), (T_GS - 6, 16383)),
        "flaps_position": steps((0, 0), (T_TAXI + 14, 4096), (T_TAXI + 17, 8192),
                                (T_LIFTOFF + 28, 4096), (T_LIFTOFF + 40, 0),
                                (T_ESTABLISHED - 20, 4096), (T_ESTABLISHED - 4, 8192),
                                (T_GS - 4, 12288), (T_GS + 30, 16383),
                                (T_STOP, 8192), (T_STOP + 3, 4096), (T_STOP + 6, 0)),
        "spoilers_armed": steps((0, 0), (T_GS + 10, 1), (T_TOUCHDOWN + 1, 0)),
        "parking_brake": steps((0, 1), (T_TAXI - 2, 0), (T_SHUTDOWN - 4, 1)),
        "passenger_door": steps((0, 1), (T_START_L - 6, 2), (T_SHUTDOWN + 20, 1)),
        "stabilizer_trim": pw((0, 0), (T_TAXI + 18, 0), (T_TAXI + 22, -8.0),
                              (T_LIFTOFF + 30, -6.0), (T_LEVEL + 20, -2.0),
                              (T_DESCENT + 20, -1.0), (T_ESTABLISHED, -6.0), (T_GS + 30, -9.5),
                              (T_STOP, -9.5), (T_STOP + 8, 0)),
        "aileron_trim": pw((0, 0), (T_LEVEL + 10, 0), (T_LEVEL + 14, 0.012), (T_STOP, 0.012),
                           (T_STOP + 4, 0)),
        "rudder_trim": pw((0, 0), (T_LEVEL + 12, 0), (T_LEVEL + 16, -0.008), (T_STOP, -0.008),
                          (T_STOP + 4, 0)),
        "stall_warning": steps((0, 1), (T_POWER + 6, 0), (T_POWER + 9, 1)),
        "left_fuel_low_pressure": steps((0, 0), (T_POWER, 1), (T_START_L - 4, 2),
                                        (T_SHUTDOWN + 6, 1)),
        "right_fuel_low_pressure": steps((0, 0), (T_POWER, 1), (T_START_R - 4, 2),
                                         (T_SHUTDOWN + 6, 1)),
        "autopilot_engaged": steps((0, 0), (T_LIFTOFF + 26, 1), (T_TOUCHDOWN - 40, 0)),
        "autothrottle_engaged": steps((0, 0), (T_ROLL + 4, 1), (T_TOUCHDOWN - 6, 0)),
        "heading_mode": steps((0, 0), (T_LIFTOFF + 4, 1), (T_ESTABLISHED - 8, 0)),
        "course_mode": steps((0, 0), (T_ESTABLISHED - 8, 1), (T_TOUCHDOWN + 6, 0)),
        "gps_source": steps((0, 0), (T_LEVEL + 4, 1), (T_DESCENT + 30, 0)),
        "selected_heading": steps((0, 100), (T_LINEUP - 10, 280), (T_TURN - 8, 340),
                                  (T_DESCENT + 16, 310), (T_INTERCEPT - 4, 340)),
        "selected_course": steps((0, 340)),
        "altitude_hold": steps((0, 0), (T_LINEUP - 12, 1), (T_TOUCHDOWN + 6, 0)),
        "selected_altitude": steps((0, 5000), (T_LEVEL + 26, 2000), (T_ESTABLISHED, 3000)),
        "altitude_hold_value": steps((0, 5000), (T_LEVEL + 26, 2000), (T_ESTABLISHED, 3000)),
        "speed_hold": steps((0, 0), (T_LINEUP - 12, 1), (T_TOUCHDOWN - 6, 0)),
        "selected_speed": steps((0, 210), (T_LEVEL - 10, 250), (T_DESCENT + 10, 200),
                                (T_INTERCEPT, 170), (T_ESTABLISHED, 150), (T_GS + 20, 138)),
        "mach_hold": steps((0, 0)),
        "selected_mach": steps((0, 0.42)),
        "nav1_signal": steps((0, 0), (T_POWER + 2, 300)),
        "nav2_signal": steps((0, 0), (T_POWER + 2, 300)),
        "waypoint_latitude": steps((0, round(wp_lat * DEG_M, 1))),
        "waypoint_longitude": steps((0, round(wp_lon * 11930464))),
        "ground_elevation": steps((0, math.floor(FIELD_ELEVATION / FT_PER_M * 256))),
        "com1_active_frequency": steps((0, bcd(121.85))),
        "com1_standby_frequency": steps((0, bcd(119.00))),
        "com2_active_frequency": steps((0, bcd(121.50))),
        "com2_standby_frequency": steps((0, bcd(122.80))),
        "nav1_active_frequency": steps((0, bcd(114.85))),
        "nav1_standby_frequency": steps((0, bcd(109.30))),
        "nav2_active_frequency": steps((0, bcd(115.35))),
        "nav2_standby_frequency": steps((0, bcd(117.20))),
        "adf_frequency": steps((0, 0x0350)),
        "adf_frequency_extra": steps((0, 0x0000)),
        "transponder_code": steps((0, 0x2000)),
        "baro_millibars": steps((0, mb0)),
        "baro_inches": steps((0, inhg(mb0))),
    }
    c["gs_valid"] = lambda t: T_ESTABLISHED - 20 <= t < T_TOUCHDOWN + 20
    c["loc_alive"] = lambda t: t >= T_LEVEL + 10
    c["vor2"] = (14000.0, 9000.0)

    track = simulate(f, c)
    # The runway lies on the course flown to touchdown; the course selector is
    # set to it.
    final = round([s for s in track if s[0] >= f.touchdown][0][4])
    f.columns["selected_course"] = [final for _ in f.times]
    navigation(f, c, track)
    report(f, track)

    # Events: power-up, clicks, key events.
    f.at(T_POWER, "named:display=1")
    f.at(T_POWER + 1, radio(1, "display"))
    f.at(T_POWER + 1.5, radio(2, "display"))
    f.at(T_POWER + 2, "click:position_display:14,8")
    f.at(T_POWER + 4, "click:push_button_1:10,10")
    f.at(T_POWER + 5, "click:push_button_2:10,10")
    f.at(T_POWER + 10, "click:electrical:8,10")
    # COM1: the tower on 118.70 into the preset, then swapped in.
    t = f.clicks(T_POWER + 12, 0.6, radio(1, "com_select"), radio(1, "lower_left"),
                 *[radio(1, "lower_right")] * 6)
    t = f.clicks(t + 0.5, 0.6, radio(1, "com_swap"), radio(1, "com_select"))
    # The transponder code from the clearance, 4521 (octal digits).
    t = f.clicks(T_TAXI - 12, 0.4, radio(1, "atc_select"), *[radio(1, "far_left")] * 2,
                 *[radio(1, "upper_left")] * 5, *[radio(1, "upper_right")] * 2,
                 radio(1, "far_right"), radio(1, "atc_select"))
    # Cruise: NAV1 retuned to the destination ILS, 110.30, and swapped in.
    t = f.clicks(T_LEVEL + 6, 0.6, radio(1, "nav_select"), radio(1, "upper_left"),
                 radio(1, "nav_swap"), radio(1, "nav_select"))
    # The ADF to the destination locator, 352.5.
    t = f.clicks(t + 1, 0.5, radio(2, "adf_select"), radio(2, "upper_right"),
                 radio(2, "upper_right"), *[radio(2, "far_right")] * 5, radio(2, "adf_select"))
    # Destination QNH 1013: five steps down on the standby instrument.
    f.clicks(T_LEVEL + 24, 0.5, *["click:standby_combi:6,175"] * 5)
    # After landing: COM1 back to the ground frequency by a swap.
    f.at(T_STOP + 2, radio(1, "com_swap"))
    f.at(T_SHUTDOWN + 26, "named:display=0")

    header = """# The built-in flight: a short hop of the regional jet between two
# airports at 400 ft, by day. Power-up and radios at the gate, engine start
# (left, then right), taxi, take-off on runway 28, climb on the runway heading,
# a right turn to 340 at 25 degrees of bank, level at 5000 ft, a NAV retune and
# the destination's pressure setting, descent, the ILS approach on course 340
# (localiser and glideslope captured), gear and flaps down, flare, touchdown,
# roll-out, taxi and shutdown.
#
# Written by tools/make_flights.py from the pilot's inputs and simple physics;
# see docs/scenarios.md for the format.
"""
    write(f, header, "scenarios/flight.csv")
    return f


# The abnormal flight ----------------------------------------------------------


def abnormal_flight():
    f = Flight("abnormal", 400.0)
    T_ROLL = 4.0
    T_ROTATE = 31.0
    T_LIFTOFF = 34.0
    T_FAIL = 70.0
    T_SECURED = 105.0
    T_LEVEL = 170.0
    T_SLOW = 185.0
    T_STALL = 210.0
    T_RECOVER = 215.0
    T_TURN = 236.0
    T_TURN_END = 250.0
    T_DESCENT = 254.0
    T_TOUCHDOWN = 360.0
    T_STOP = 380.0
    T_DOOR = 388.0

    c = {}
    c["heading0"] = 280.0
    c["alt0"] = FIELD_ELEVATION
    c["fuel0"] = 4800.0
    c["lat0"], c["lon0"] = 47.4620, 8.5230
    c["clock0"] = 16 * 3600 + 2 * 60 + 10
    c["ambient"] = pw((0, 21.0))
    c["cabin"] = pw((0, 23.0), (330, 24.0))
    c["liftoff"] = T_LIFTOFF
    c["taxi_turn"] = pw((0, 0))
    c["ias"] = pw((0, 0), (T_ROLL, 0), (T_ROLL + 6, 30), (T_ROTATE, 135), (T_LIFTOFF + 8, 152),
                  (T_FAIL, 175), (T_FAIL + 10, 150), (T_SECURED, 160), (T_LEVEL, 175),
                  (T_SLOW, 170), (T_STALL, 114), (T_RECOVER, 118), (T_RECOVER + 14, 165),
                  (T_DESCENT, 170), (T_TOUCHDOWN - 20, 145), (T_TOUCHDOWN, 132),
                  (T_STOP, 0))
    # Vertical: climb to 3000 ft on one engine, a loss of height in the
    # stall, then down to the runway (a target below it, so the capture law
    # gives the flare).
    c["alt_target"] = steps((0, 3000.0), (T_STALL - 1, 2700.0), (T_DESCENT, FIELD_ELEVATION - 30))
    c["vs_max"] = pw((T_LIFTOFF, 1500), (T_LIFTOFF + 5, 2300), (T_FAIL, 2500), (T_FAIL + 3, 400),
                     (T_FAIL + 15, 900), (T_SECURED, 1000))
    c["vs_min"] = pw((0, -900), (T_STALL - 2, -900), (T_STALL, -1800), (T_RECOVER + 10, -1800),
                     (T_RECOVER + 14, -900), (T_DESCENT, -900), (T_DESCENT + 8, -1500))
    c["gs_from"] = None
    c["pitch"] = pw((0, -0.4), (T_ROTATE, -0.4), (T_LIFTOFF + 1, 13.0), (T_FAIL, 12.0),
                    (T_FAIL + 4, 6.5), (T_SECURED, 7.0), (T_LEVEL, 3.5), (T_SLOW, 4.5),
                    (T_STALL - 2, 16.0), (T_STALL, 17.5), (T_STALL + 3, -6.0),
                    (T_RECOVER + 6, -3.0), (T_RECOVER + 12, 3.0), (T_DESCENT, 3.0),
                    (T_DESCENT + 6, 1.0), (T_TOUCHDOWN - 2, 5.0), (T_TOUCHDOWN + 5, -0.4))
    c["bank"] = pw((0, 0), (T_FAIL, 0), (T_FAIL + 2, -8.0), (T_FAIL + 6, -3.0),
                   (T_FAIL + 10, 0), (T_STALL - 3, 0), (T_STALL - 1, 9.0), (T_STALL, -7.0),
                   (T_STALL + 1.5, 6.0), (T_STALL + 3, 0), (T_TURN, 0), (T_TURN + 3, -20.0),
                   (T_TURN_END - 3, -20.0), (T_TURN_END, 0))
    # The ball out towards the live engine until rudder and trim take the yaw.
    c["slip"] = pw((0, 0), (T_FAIL, 0), (T_FAIL + 2, 70.0), (T_FAIL + 8, 25.0),
                   (T_SECURED, 8.0), (T_TOUCHDOWN, 8.0), (T_TOUCHDOWN + 4, 0))

    to_n1 = pw((0, 27), (T_ROLL, 27), (T_ROLL + 6, 92.5), (T_FAIL, 92.5))
    left_n1 = pw((0, 27), (T_ROLL, 27), (T_ROLL + 6, 92.5), (T_FAIL, 92.5), (T_FAIL + 3, 40.0),
                 (T_FAIL + 14, 12.0), (T_FAIL + 30, 3.0))
    left_n2 = pw((0, 63.5), (T_ROLL, 63.5), (T_ROLL + 6, 96.0), (T_FAIL, 96.0),
                 (T_FAIL + 4, 55.0), (T_FAIL + 16, 24.0), (T_FAIL + 34, 9.0))
    right_n1 = pw((0, 27), (T_ROLL, 27), (T_ROLL + 6, 92.5), (T_FAIL, 92.5), (T_LEVEL, 95.0),
                  (T_LEVEL + 6, 80.0), (T_SLOW, 80.0), (T_SLOW + 4, 60.0), (T_STALL, 60.0),
                  (T_STALL + 2, 97.0), (T_RECOVER + 14, 97.0), (T_RECOVER + 20, 82.0),
                  (T_DESCENT, 82.0), (T_DESCENT + 6, 70.0), (T_TOUCHDOWN - 4, 66.0),
                  (T_TOUCHDOWN, 22.0), (T_TOUCHDOWN + 2, 68.0), (T_TOUCHDOWN + 14, 68.0),
                  (T_TOUCHDOWN + 18, 22.0))
    right_n2 = lambda t: 61.0 + (right_n1(t) - 22.0) * 0.5
    left = Engine(left_n1, left_n2, -100.0, 21.0)
    left.failed_at = T_FAIL
    left.oil_temp = 85.0
    right = Engine(right_n1, right_n2, -100.0, 21.0)
    right.oil_temp = 85.0
    c["engines"] = [left, right]
    _ = to_n1

    mb = 1009.0
    wp_lat, wp_lon = 47.4600, 8.5600
    c["plain"] = {
        "flight_director": steps((0, 1), (T_STALL - 2, 0), (T_RECOVER + 14, 1),
                                 (T_TOUCHDOWN + 4, 0)),
        "gear_position": steps((0, 16383), (T_LIFTOFF + 5, 8000), (T_LIFTOFF + 12, 0),
                               (T_DESCENT + 8, 8000), (T_DESCENT + 16, 16383)),
        "flaps_position": steps((0, 8192), (T_LIFTOFF + 30, 4096), (T_SECURED + 10, 0),
                                (T_DESCENT + 12, 4096), (T_DESCENT + 20, 8192),
                                (T_STOP, 0)),
        "spoilers_armed": steps((0, 0), (T_DESCENT + 24, 1), (T_TOUCHDOWN + 1, 0)),
        "parking_brake": steps((0, 0), (T_STOP + 2, 1)),
        "passenger_door": steps((0, 2), (T_DOOR, 1)),
        "stabilizer_trim": pw((0, -8.0), (T_LIFTOFF + 30, -6.0), (T_LEVEL, -4.0),
                              (T_SLOW + 20, -9.0), (T_RECOVER + 10, -4.0), (T_TOUCHDOWN, -8.0)),
        "aileron_trim": pw((0, 0), (T_FAIL + 10, 0), (T_FAIL + 16, 0.05), (T_STOP, 0.05)),
        # Nose right (negative) against the yaw towards the dead left engine.
        "rudder_trim": pw((0, 0), (T_FAIL + 6, 0), (T_FAIL + 14, -0.13), (T_STOP, -0.13)),
        "stall_warning": steps((0, 1), (T_STALL - 3, 0), (T_RECOVER, 1)),
        "left_fuel_low_pressure": steps((0, 2), (T_FAIL + 8, 1)),
        "right_fuel_low_pressure": steps((0, 2)),
        "autopilot_engaged": steps((0, 0), (T_LIFTOFF + 20, 1), (T_FAIL + 1, 0),
                                   (T_SECURED + 20, 1), (T_STALL - 2, 0)),
        "autothrottle_engaged": steps((0, 1), (T_FAIL + 1, 0)),
        "heading_mode": steps((0, 1), (T_TOUCHDOWN, 0)),
        "course_mode": steps((0, 0)),
        "gps_source": steps((0, 0)),
        "selected_heading": steps((0, 280), (T_TURN - 4, 220)),
        "selected_course": steps((0, 280)),
        "altitude_hold": steps((0, 1), (T_TOUCHDOWN, 0)),
        "selected_altitude": steps((0, 4000), (T_SECURED, 3000), (T_DESCENT - 4, 1500)),
        "altitude_hold_value": steps((0, 4000), (T_SECURED, 3000), (T_DESCENT - 4, 1500)),
        "speed_hold": steps((0, 1), (T_FAIL + 1, 0)),
        "selected_speed": steps((0, 160)),
        "mach_hold": steps((0, 0)),
        "selected_mach": steps((0, 0.3)),
        "nav1_signal": steps((0, 300)),
        "nav2_signal": steps((0, 300)),
        "waypoint_latitude": steps((0, round(wp_lat * DEG_M, 1))),
        "waypoint_longitude": steps((0, round(wp_lon * 11930464))),
        "ground_elevation": steps((0, math.floor(FIELD_ELEVATION / FT_PER_M * 256))),
        "com1_active_frequency": steps((0, bcd(118.70))),
        "com1_standby_frequency": steps((0, bcd(121.85))),
        "com2_active_frequency": steps((0, bcd(121.50))),
        "com2_standby_frequency": steps((0, bcd(122.80))),
        "nav1_active_frequency": steps((0, bcd(110.30))),
        "nav1_standby_frequency": steps((0, bcd(114.85))),
        "nav2_active_frequency": steps((0, bcd(115.35))),
        "nav2_standby_frequency": steps((0, bcd(117.20))),
        "adf_frequency": steps((0, 0x0352)),
        "adf_frequency_extra": steps((0, 0x0005)),
        "transponder_code": steps((0, 0x4521)),
        "baro_millibars": steps((0, mb)),
        "baro_inches": steps((0, round(mb * 0.02953, 2))),
    }
    c["gs_valid"] = lambda t: False
    c["loc_alive"] = lambda t: False
    c["vor2"] = (-6000.0, 9000.0)

    track = simulate(f, c)
    navigation(f, c, track)
    report(f, track)

    # Ready on the runway: screens, radios and position display on.
    f.at(0, "named:display=1", radio(1, "display"), radio(2, "display"),
         "click:position_display:14,8")
    # Engine failure: the transponder to 7700.
    f.clicks(T_FAIL + 20, 0.4, radio(1, "atc_select"), *[radio(1, "far_left")] * 3,
             *[radio(1, "upper_left")] * 2, *[radio(1, "upper_right")] * 6,
             *[radio(1, "far_right")] * 7, radio(1, "atc_select"))
    f.at(T_FAIL + 2, "click:push_button_1:10,10")

    header = """# The built-in abnormal flight: the regional jet ready on runway 28 at a
# 400 ft airport. Take-off, then the left engine fails in the climb at about
# 2000 ft: N1 and N2 run down, its oil pressure falls through the warning
# threshold, the lower EICAS shows L ENG SHUTDOWN, rudder trim takes the yaw
# and the transponder goes to 7700. Level at 4000 ft, the speed is let decay
# into an approach to stall (the stall lamp lights, the wings rock) and the
# crew recovers with the nose down and full power on the live engine. A turn
# towards the field, a single-engine landing, and on the ground the passenger
# door opens.
#
# Written by tools/make_flights.py; see docs/scenarios.md for the format.
"""
    write(f, header, "scenarios/abnormal.csv")
    return f


if __name__ == "__main__":
    os.chdir(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    normal_flight()
    abnormal_flight()
