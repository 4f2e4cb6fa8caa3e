#!/usr/bin/env bash
# The main job: installs what the native build needs (tools/install_deps.sh
# --main: no MinGW, no wine), builds only panelhost and the gauge modules (no
# tests, benchmarks or fixtures), then renders the default panel at a cruise
# flight state and a clip of the built-in flight's take-off, and prints the
# paths of what it made.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_deps.sh --main
if [ -f build/default/CMakeCache.txt ]; then
  cmake --preset default >/dev/null  # an existing build keeps its settings
else
  # A fresh build: tests and benchmarks off (reconfigure with
  # -DPANEL_BUILD_TESTS=ON -DPANEL_BUILD_BENCH=ON to build them here later).
  cmake --preset default -DPANEL_BUILD_TESTS=OFF -DPANEL_BUILD_BENCH=OFF >/dev/null
fi
# panelhost depends on every module, so this builds the fourteen gauges too.
cmake --build --preset default --target panelhost
out=${1:-build/default/panel.png}
tools/main_job.sh "$out"
# And about 20 seconds of the built-in flight's take-off and climb.
if [ -x tools/flight_clip.sh ]; then
  tools/flight_clip.sh
fi
echo "Open it in any image viewer. Try the gauges yourself: build/default/bin/panelhost --help" >&2
if [ -f tools/run_live.sh ]; then
  echo "The live panel in a browser: tools/run_live.sh" >&2
fi
