#!/usr/bin/env bash
# Renders the default panel in cruise flight and prints where the PNG went.
# Usage: tools/main_job.sh [OUT.png]   (build first: cmake --preset default &&
# cmake --build build/default; PANEL_BUILD_DIR picks another build directory)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PANEL_BUILD_DIR:-$root/build/default}
out=${1:-$build/main_panel.png}

# Cruise at FL240, 250 knots, heading 137, both engines at cruise power, gear
# and flaps up, stall lamp dark. The display modules switch the screens off on
# their first draw; the screens are switched on after it.
exec "$build/bin/panelhost" render --panel --out "$out" \
  --var 61=250 --var 74=24000 --var 75=1013.2 --var 76=29.92 \
  --var 78=2.5 --var 80=-5 --var 69=3 --var 83=137 --var 67=1 \
  --var 624=85.2 --var 643=85.0 --var 625=92.1 --var 644=92.3 \
  --var 631=1842 --var 650=1836 --var 561=654 --var 571=656 \
  --var 562=8640 --var 572=8496 --var 626=8500 --var 645=8480 \
  --var 638=1150 --var 657=1140 --var 304=5200 --var 303=5150 \
  --var 332=0 --var 328=0 --var 376=0 --var 377=0 --var 868=0 \
  cycle named:display=1 cycle
