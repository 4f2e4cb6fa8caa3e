#!/usr/bin/env bash
# Builds everything and runs every test: the native build with its tests, the
# Windows builds with their cross-checks (tools/build_all.sh), then the same
# native tests under AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_deps.sh
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-2}

tools/build_all.sh

printf '\n=== sanitizer build and tests (ASan + UBSan)\n'
cmake --preset sanitize >/dev/null
cmake --build --preset sanitize
# The wine comparison already ran against the native build.
ctest --preset sanitize -E '^WineInspect\.'
