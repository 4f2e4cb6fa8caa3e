#!/usr/bin/env bash
# The main job: builds the modules and the panel host, then renders the default
# panel at a cruise flight state and a clip of the built-in flight's take-off,
# and prints where the picture and the clip are.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
out=${1:-build/default/panel.png}
if [ -x tools/main_job.sh ]; then
  tools/main_job.sh "$out"
  # And about 20 seconds of the built-in flight's take-off and climb.
  if [ -x tools/flight_clip.sh ]; then
    tools/flight_clip.sh
  fi
  exit 0
fi
# Without the renderer: every built gauge inspected on a default state.
for module in build/default/modules/*.gau; do
  build/default/bin/panelhost inspect "$(basename "$module" .gau)"
done
