#!/bin/sh
# Makes a new gauge module, gauges/NAME/, from the template in
# tools/gauge_template: an airspeed dial (a needle over a calibration table),
# a barometric readout (a string with a format), an overspeed lamp (an icon)
# and a knob (a mouse area that sends a key event), its art drawn by code, and
# its CMake target. gauges/CMakeLists.txt gets its add_subdirectory line, so
# every preset builds it: the native build (build/default/modules/NAME.gau) and
# the Windows builds (mingw32, mingw64, tools/build_all.sh, tools/release.sh;
# dist/panel carries it). docs/writing-a-gauge.md goes on from here.
# Usage: tools/new_gauge.sh NAME
set -eu
export LC_ALL=C  # the name checks take ASCII letters only

usage() {
  cat <<'USAGE'
Usage: tools/new_gauge.sh NAME

Makes gauges/NAME/ (gauge.cpp, art.cpp, CMakeLists.txt) from tools/gauge_template
and adds it to gauges/CMakeLists.txt. NAME is a C identifier (letters, digits
and _, not starting with a digit, at most 40 characters) that no gauge uses yet;
it names the directory, the module (NAME.gau) and the gauge.

Then:
  cmake --build build/default --target gauge_NAME
  build/default/bin/panelhost render NAME --var indicated_airspeed=180 --out NAME.png
See docs/writing-a-gauge.md.
USAGE
}

fail() {
  echo "new_gauge.sh: $*" >&2
  exit 2
}

case "${1-}" in
  -h | --help)
    usage
    exit 0
    ;;
  "") usage >&2; exit 2 ;;
  -*) fail "unknown option '$1' (see --help)" ;;
esac
[ $# -eq 1 ] || fail "expected one NAME, got $# words (see --help)"
name=$1

root=$(cd "$(dirname "$0")/.." && pwd)
template=$root/tools/gauge_template
dir=$root/gauges/$name

case $name in
  [0-9]* | *[!A-Za-z0-9_]*) bad=1 ;;
  *) bad=0 ;;
esac
if [ "$bad" = 1 ] || [ ${#name} -gt 40 ]; then
  fail "'$name' is not a gauge name: use a C identifier (letters, digits and _, not starting with a digit, at most 40 characters)"
fi
if [ -e "$dir" ]; then
  fail "gauges/$name already exists: pick another name"
fi
# A deliverable of that name elsewhere (push_button builds electrical.gau), or
# art drawn under that name (the default panel's background is panel_default).
if grep -Eqs "add_gauge_module\\($name( |\\))" "$root"/gauges/*/CMakeLists.txt ||
  grep -Eqs "ART_BITMAP[A-Z0-9_]*\\(\"$name\"" "$root"/gauges/*/art.cpp "$root"/panels/*/art.cpp; then
  fail "a gauge module named '$name' exists already: pick another name"
fi
for f in gauge.cpp art.cpp CMakeLists.txt; do
  [ -f "$template/$f.in" ] || fail "the template is incomplete: no $template/$f.in"
done

mkdir "$dir"
for f in gauge.cpp art.cpp CMakeLists.txt; do
  sed "s/@NAME@/$name/g" "$template/$f.in" >"$dir/$f"
done
printf 'add_subdirectory(%s)\n' "$name" >>"$root/gauges/CMakeLists.txt"

cat <<DONE
Made gauges/$name (gauge.cpp, art.cpp, CMakeLists.txt) and added it to gauges/CMakeLists.txt.
Build and look at it:
  cmake --build build/default --target gauge_$name
  build/default/bin/panelhost render $name --var indicated_airspeed=180 --out $name.png --scale 2
  build/default/bin/panelhost inspect $name --var indicated_airspeed=180
Then docs/writing-a-gauge.md: what each record does, and how to put it on a panel.
DONE
