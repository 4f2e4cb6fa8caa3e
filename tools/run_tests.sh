#!/usr/bin/env bash
# Builds everything and runs every test: the native build, the same tests
# under AddressSanitizer and UndefinedBehaviorSanitizer, and the Windows
# builds with their cross-checks.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_deps.sh
jobs=${PANEL_JOBS:-2}

echo "== native build and tests"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs"

echo "== sanitizer build and tests"
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize -j "$jobs"
ctest --preset sanitize -j "$jobs"

if [ -x tools/build_windows.sh ]; then
  echo "== Windows builds and cross-checks"
  tools/build_windows.sh
fi
