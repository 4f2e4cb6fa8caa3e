#!/usr/bin/env bash
# The main job's clip: about 20 seconds of the built-in flight on the default
# panel, from the take-off roll through rotation into the climb, as an MP4
# (H.264). Prints the clip's path. Usage: tools/flight_clip.sh [OUT.mp4]
# (build first; PANEL_BUILD_DIR picks another build directory).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PANEL_BUILD_DIR:-$root/build/default}
exec "$build/bin/panelhost" play flight --from 122 --to 142 --fps 18 \
  --out "${1:-$build/flight.mp4}"
