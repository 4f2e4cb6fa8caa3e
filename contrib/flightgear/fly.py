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
        return self.get_many(path)[0]

    def get_many(self, *paths):
        # All asked at once: one frame's wait for the lot.
        self.f.write("".join("get %s\r\n" % path for path in paths))
        self.f.flush()
        return [self._number(self.f.readline().strip()) for _ in paths]

    @staticmethod
    def _number(line):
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
    p.set("/controls/engines/engine[0]/throttle", 0.8)
    p.set("/controls/engines/engine[0]/mixture", 1.0)
    p.set("/controls/flight/flaps", 0)
    # (seconds from now, target bank, target pitch); FlightGear's roll is
    # right wing down positive.
    plan = [(40, 0, 4), (85, 25, 2), (105, 0, 2), (145, -25, 2), (190, 0, 2)]
    retune_at = 150
    # The panel starts with its radios on. The COM line selected, two
    # megahertz up, one step of 0.05 up, the swap; then the ATC line
    # selected, the squawk's tens and hundreds up. One a second, the flying
    # going on between them.
    clicks = [("radio_1", 8, 30), ("radio_1", 142, 116), ("radio_1", 142, 116),
              ("radio_1", 157, 118), ("radio_1", 148, 30),
              ("radio_1", 8, 103), ("radio_1", 157, 118), ("radio_1", 142, 116)]
    clicked = None
    t0 = time.time()
    then = t0
    trim = 0.0
    last = None
    while True:
        t = time.time() - t0
        target = next((seg for seg in plan if t < seg[0]), None)
        if target is None:
            break
        _, bank, pitch = target
        roll, pit, roll_rate, pitch_rate = p.get_many(
            "/orientation/roll-deg", "/orientation/pitch-deg",
            "/orientation/roll-rate-degps", "/orientation/pitch-rate-degps")
        # Gentle gains, damped by the rates, small deflections: under
        # software rendering FlightGear may run at one frame a second, and
        # each answer takes a frame. FlightGear's elevator is nose down
        # positive, its aileron right wing down positive.
        # A slow integral takes out the c172p's steady roll to the left.
        now = time.time()
        trim = clamp(trim + (bank - roll) * (now - then) * 0.0004, -0.1, 0.1)
        then = now
        p.set("/controls/flight/aileron",
              "%.3f" % clamp((bank - roll) * 0.008 - roll_rate * 0.006 + trim, -0.2, 0.2))
        p.set("/controls/flight/elevator",
              "%.3f" % clamp(-(pitch - pit) * 0.008 + pitch_rate * 0.015, -0.15, 0.15))
        if t >= retune_at and clicks and (clicked is None or time.time() - clicked >= 1.0):
            click(url, *clicks.pop(0))
            clicked = time.time()
        if last is None or t - last > 10:
            last = t
            print("t=%.0f roll=%.1f pitch=%.1f" % (t, roll, pit), flush=True)
        time.sleep(0.2)


if __name__ == "__main__":
    main()
