#!/bin/sh
# Builds and tests everything, in the order the builds need each other:
#   1. the native build (preset default): modules, panelhost, artgen, tests;
#   2. the Windows builds with MinGW-w64, which draw their bitmaps with the
#      native artgen: mingw32 (the deliverables, and dist/panel) and mingw64
#      (panelhost.exe and modules that can run under wine here);
#   3. the cross-checks of the native test suite, which compare the Windows
#      builds with the native one (PE files, the Windows host under wine).
# Usage: tools/build_all.sh   (from anywhere; CMAKE_BUILD_PARALLEL_LEVEL and
# CTEST_PARALLEL_LEVEL default to 2; PANEL_NATIVE_DIR puts the native build
# somewhere other than build/default, the Windows builds stay in
# build/mingw32 and build/mingw64)
set -eu

cd "$(dirname "$0")/.."
: "${CMAKE_BUILD_PARALLEL_LEVEL:=2}"
: "${CTEST_PARALLEL_LEVEL:=2}"
export CMAKE_BUILD_PARALLEL_LEVEL CTEST_PARALLEL_LEVEL
native=${PANEL_NATIVE_DIR:-build/default}
case "$native" in /*) ;; *) native="$PWD/$native" ;; esac

# Tests that read the Windows builds; they run once those are built.
cross_checks='^(Mingw/WindowsModules|WineInspect|WindowsDist|PeCheck)\.'

step() { printf '\n=== %s\n' "$*"; }

step "native build"
# The tests and benchmarks are forced on: a build folder that an earlier command
# configured without them (tools/run_main.sh does) must not make this run
# nothing.
cmake --preset default -B "$native" -DPANEL_BUILD_TESTS=ON -DPANEL_BUILD_BENCH=ON
cmake --build "$native"
step "native tests"
# The release's own test runs once tools/release.sh has made it (run_tests.sh).
ctest --test-dir "$native" --no-tests=error --output-on-failure -E "$cross_checks|^Release\."

for preset in mingw32 mingw64; do
  step "Windows build: $preset"
  cmake --preset "$preset" -DGAUGE_ARTGEN="$native/bin/artgen"
  cmake --build --preset "$preset"
done

step "cross-checks: Windows builds against the native build"
# Serial: the wine runs share one prefix and the 2 cores. The output is kept
# so that what could not run here is named again at the very end.
log="$native/cross-checks.log"
status=0
ctest --test-dir "$native" --no-tests=error --output-on-failure -V -R "$cross_checks" \
  --parallel 1 >"$log" 2>&1 ||
  status=$?
grep -E '^[0-9]+: (\[ +(OK|FAILED|SKIPPED) +\]|known difference)|tests passed|tests failed|Skipped|Failed' \
  "$log" || true
if grep -q 'NOT RUN:' "$log"; then
  step "NOT RUN on this machine"
  grep -o 'NOT RUN:.*' "$log" | sed 's/ \*\*\*$//' | sort -u
fi
[ "$status" -eq 0 ] || { tail -n 200 "$log"; exit "$status"; }
