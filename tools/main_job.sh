#!/usr/bin/env bash
# Renders the default panel in cruise flight and prints where the PNG went.
# Usage: tools/main_job.sh [OUT.png]   (build first: cmake --preset default &&
# cmake --build build/default; PANEL_BUILD_DIR picks another build directory)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PANEL_BUILD_DIR:-$root/build/default}
out=${1:-$build/main_panel.png}

# Cruise at FL240, 250 knots, heading 137 on course 137 with the autopilot and
# autothrottle engaged, both engines at cruise power, gear and flaps up, doors
# closed, stall lamp dark, NAV1 110.95 and NAV2 112.30 tuned, COM 118.95. The
# display modules switch the screens off on their first draw; the screens are
# switched on after it, and the radio and position displays by a click on
# their on/off areas.
exec "$build/bin/panelhost" render --panel --out "$out" \
  --var 61=250 --var 74=24000 --var 75=1013.2 --var 76=29.92 \
  --var 78=2.5 --var 80=-5 --var 69=3 --var 83=137 --var 67=1 \
  --var 81=137 --var 107=140 --var 854=137 --var 344=290 --var 343=35 \
  --var 106=1 --var 105=1 --var 103=1 --var 123=1 --var 108=1 \
  --var 792=1 --var 793=2.5 --var 794=-5 --var 65=0 --var 848=0 \
  --var 829=7315 --var 2=38400 --var 800=-33 --var 350=-0.07 \
  --var 24=0x1095 --var 27=0x1230 --var 31=42.5 --var 35=18.2 --var 49=300 --var 58=300 \
  --var 23=0x1895 --var 617=0x1212 --var 872=0x1150 --var 870=0x1265 --var 871=0x1355 \
  --var 873=0x1135 --var 16=0x352 --var 38=0x2000 \
  --var 3=14 --var 4=25 --var 5=40 --var 6=13 --var 7=25 \
  --var 71=5113000 --var 72=-9500000000000 --var 840=5240000 --var 841=-95000000 \
  --var 624=85.2 --var 643=85.0 --var 625=92.1 --var 644=92.3 \
  --var 631=1842 --var 650=1836 --var 561=654 --var 571=656 \
  --var 562=8640 --var 572=8496 --var 626=80 --var 645=79 \
  --var 638=1150 --var 657=1140 --var 304=5200 --var 303=5150 \
  --var 567=640 --var 577=655 --var 341=22 --var 323=0 --var 324=0 \
  --var 332=0 --var 328=0 --var 376=2 --var 377=2 --var 868=2 \
  cycle named:display=1 click:345,719 click:1367,719 click:60,1029 click:47,761 cycle
