#!/bin/sh
# Records FlightGear's own output through panelhost.xml, with FlightGear's
# properties beside it, for the tests (tests/fixtures/flightgear/). Runs
# FlightGear headless under xvfb-run with software rendering, the panel
# (panelhost serve) taking the datagrams and sending its key events back, and
# fly.py flying the c172p: a straight climb, a right and a left turn, and a
# radio retune clicked on the panel.
#
# Usage: contrib/flightgear/capture.sh PANELHOST OUT_DIR
#   PANELHOST: the built program (build/default/host/app/panelhost)
# Needs: flightgear, xvfb, dbus (Debian packages), python3. Writes
# OUT_DIR/capture.txt (one line a FlightGear frame: the datagram, then ",#,"
# and FlightGear's own values), OUT_DIR/panel.log and OUT_DIR/fgfs.log.
set -eu
panelhost=$1
out=$2
here=$(cd "$(dirname "$0")" && pwd)
fg_root=${FG_ROOT:-/usr/share/games/flightgear}
# Debian installs fgfs in /usr/games.
PATH=$PATH:/usr/games
mkdir -p "$out"
out=$(cd "$out" && pwd)

# The capture protocol: panelhost.xml's chunks, then FlightGear's raw values.
python3 - "$here/panelhost.xml" "$fg_root/Protocol/panelhost-capture.xml" <<'PY'
import sys
src, dst = sys.argv[1], sys.argv[2]
text = open(src).read()
extra = ""
for name, node in [("fg_roll_deg", "/orientation/roll-deg"),
                   ("fg_heading_deg", "/instrumentation/heading-indicator/indicated-heading-deg"),
                   ("fg_altitude_ft", "/instrumentation/altimeter/indicated-altitude-ft"),
                   ("fg_airspeed_kt", "/instrumentation/airspeed-indicator/indicated-speed-kt"),
                   ("fg_vertical_speed_fps", "/velocities/vertical-speed-fps"),
                   ("fg_com1_selected_mhz", "/instrumentation/comm[0]/frequencies/selected-mhz"),
                   ("fg_com1_standby_mhz", "/instrumentation/comm[0]/frequencies/standby-mhz"),
                   ("fg_nav1_selected_mhz", "/instrumentation/nav[0]/frequencies/selected-mhz"),
                   ("fg_squawk", "/instrumentation/transponder/id-code"),
                   ("fg_setting_hpa", "/instrumentation/altimeter/setting-hpa"),
                   ("fg_local_day_seconds", "/sim/time/local-day-seconds"),
                   ("fg_events", "/panelhost/key-event/count")]:
    extra += ("   <chunk>\n    <name>%s</name>\n    <type>float</type>\n    <node>%s</node>\n"
              "    <format>%s=%%.6f</format>\n   </chunk>\n" % (name, node, name))
marker = "   <chunk>\n    <name>capture</name>\n    <format>#</format>\n   </chunk>\n"
text = text.replace("  </output>", marker + extra + "  </output>")
open(dst, "w").write(text)
PY
cp "$here/panelhost.xml" "$here/panelhost-events.xml" "$fg_root/Protocol/"

# A FlightGear left from an earlier run would answer on the same ports.
if python3 -c "import socket; socket.create_connection(('127.0.0.1', 5401), 2)" 2>/dev/null; then
  echo "capture: something already answers on 5401 (a FlightGear still running?)" >&2
  exit 1
fi

# FlightGear runs in a process group of its own (dbus-run-session, xvfb-run,
# Xvfb, fgfs), ended whole however this script ends.
panel=
fg=
stop() {
  [ -z "$fg" ] || kill -- "-$fg" 2>/dev/null || true
  [ -z "$panel" ] || kill "$panel" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap stop EXIT
trap 'exit 1' INT TERM

"$panelhost" serve --udp 5005 --send 127.0.0.1:5006 --no-act --listen 127.0.0.1:8089 \
  > "$out/panel.log" 2>&1 &
panel=$!
mkdir -p "$out/xdg"
chmod 700 "$out/xdg"
DBUS_FATAL_WARNINGS=0 XDG_RUNTIME_DIR="$out/xdg" setsid dbus-run-session -- \
  xvfb-run -a -s "-screen 0 640x480x24" fgfs --fg-root="$fg_root" \
  --aircraft=c172p --airport=KSFO --runway=28R --offset-distance=4 --altitude=1500 --vc=90 \
  --in-air --timeofday=noon --disable-sound --disable-ai-traffic --disable-real-weather-fetch \
  --disable-clouds --fog-fastest --geometry=640x480 --disable-splash-screen --telnet=5401 \
  --disable-terrasync --visibility=8000 --prop:/sim/rendering/shaders/quality-level=0 \
  --prop:/sim/rendering/random-vegetation=false --prop:/sim/rendering/random-buildings=false \
  --nav1=111.70 --com1=118.85 --generic=socket,out,18,127.0.0.1,5005,udp,panelhost \
  --generic=file,out,18,"$out/capture.txt",panelhost-capture \
  --generic=socket,in,18,127.0.0.1,5006,udp,panelhost-events \
  --addon="$here/addon" > "$out/fgfs.log" 2>&1 &
fg=$!
# The telnet server answers once FlightGear is up.
tries=0
until python3 -c "import socket; socket.create_connection(('127.0.0.1', 5401), 2)" 2>/dev/null; do
  tries=$((tries + 1))
  [ $tries -lt 900 ] || { echo "capture: FlightGear did not start" >&2; exit 1; }
  sleep 1
done
python3 "$here/fly.py" 5401 http://127.0.0.1:8089
stop
fg=
panel=
echo "capture: $(wc -l < "$out/capture.txt") lines in $out/capture.txt"
