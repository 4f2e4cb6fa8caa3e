#!/usr/bin/env bash
# Regenerates docs/flight.gif, the README's animation: the primary flight
# display and the upper EICAS through the take-off roll, rotation and lift-off
# of the built-in flight. Build first (cmake --preset default && cmake --build
# --preset default); PANEL_BUILD_DIR picks another build directory.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PANEL_BUILD_DIR:-$root/build/default}
exec "$build/bin/panelhost" play flight --panel "$root/panels/readme/panel.cfg" \
  --from 124 --to 138 --fps 9 --scale 0.75 --out "${1:-$root/docs/flight.gif}"
