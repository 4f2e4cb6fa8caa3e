#!/usr/bin/env python3
"""Flies FlightGear's c172p through a short pattern over its telnet property
server, and tunes the panel's radios through the panel's own API, for
capture.sh: a straight climb, a right turn, a left turn, level flight with a
radio retune on the panel (whose key events go to FlightGear).

Usage: fly.py TELNET_PORT PANEL_URL   (PANEL_URL: http://127.0.0.1:8080, or - for none)
"""

import json
import socket
import sys
import time
import urllib.request


class Props:
    def __init__(self, port):
        # FlightGear answers once a frame, which is slow under software rendering.
        self.s = socket.create_connection(("127.0.0.1", port), timeout=300)
        self.f = self.s.makefile("rw", newline="\r\n")
        self.f.write("data\r\n")
        self.f.flush()

    def get(self, path):
        self.f.write("get %s\r\n" % path)
        self.f.flush()
        line = self.f.readline().strip()
        if line in ("true", "false"):
            return 1.0 if line == "true" else 0.0
        try:
            return float(line)
        except ValueError:
            return 0.0

    def set(self, path, value):
        self.f.write("set %s %s\r\n" % (path, value))
        self.f.flush()


def click(url, gauge, x, y):
    if url == "-":
        return
    body = json.dumps({"gauge": gauge, "x": x, "y": y, "button": "left"}).encode()
    req = urllib.request.Request(url + "/api/click", data=body,
                                 headers={"Content-Type": "application/json"})
    urllib.request.urlopen(req, timeout=10).read()


def clamp(v, lo, hi):
    return max(lo, min(hi, v))


def main():
    port, url = int(sys.argv[1]), sys.argv[2]
    p = Props(port)
    # Wait for the scenery and the flight to start.
    start = time.time()
    while p.get("/sim/sceneryloaded") < 1 and time.time() - start < 600:
        time.sleep(1)
    p.set("/controls/switches/master-avionics", "true")
    p.set("/controls/engines/engine[0]/throttle", 1.0)
    p.set("/controls/engines/engine[0]/mixture", 1.0)
    p.set("/controls/flight/flaps", 0)
    # (seconds from now, target bank, target pitch); FlightGear's roll is
    # right wing down positive.
    plan = [(40, 0, 6), (80, 20, 4), (100, 0, 4), (140, -20, 4), (190, 0, 3)]
    retune_at = 150
    retuned = False
    t0 = time.time()
    last = None
    while True:
        t = time.time() - t0
        target = next((seg for seg in plan if t < seg[0]), None)
        if target is None:
            break
        _, bank, pitch = target
        roll = p.get("/orientation/roll-deg")
        pit = p.get("/orientation/pitch-deg")
        p.set("/controls/flight/aileron", "%.3f" % clamp((bank - roll) * 0.03, -0.6, 0.6))
        p.set("/controls/flight/elevator", "%.3f" % clamp(-(pitch - pit) * 0.05, -0.6, 0.6))
        if t >= retune_at and not retuned:
            retuned = True
            # The radio on, the COM line selected, two megahertz up, one step
            # of 0.05 up, then the swap; the transponder's units digit up; the
            # baro knob up.
            for gauge, x, y in [("radio_1", 8, 30), ("radio_1", 142, 116), ("radio_1", 142, 116),
                                ("radio_1", 157, 118), ("radio_1", 148, 30),
                                ("radio_1", 8, 103), ("radio_1", 158, 135)]:
                click(url, gauge, x, y)
                time.sleep(1.0)
        if last is None or t - last > 10:
            last = t
            print("t=%.0f roll=%.1f pitch=%.1f" % (t, roll, pit), flush=True)
        time.sleep(0.2)


if __name__ == "__main__":
    main()
