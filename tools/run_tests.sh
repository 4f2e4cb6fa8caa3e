#!/usr/bin/env bash
# Builds everything and runs every test: the native build with its tests, the
# Windows builds with their cross-checks (tools/build_all.sh), then the same native tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, fuzzing and the browser test.
set -euo pipefail
cd "$(dirname "$0")/.."
cat <<'PLAN'
tools/run_tests.sh will: install the Debian packages (tools/install_deps.sh),
build the native, Windows 32-bit and 64-bit and sanitizer builds, and run
every test (native, Windows cross-checks under wine, ASan+UBSan, fuzzing,
browser).
On a 2-core machine this takes about 30 to 45 minutes from scratch, a few
minutes with a warm ccache.
PLAN
tools/install_deps.sh
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-2}

tools/build_all.sh

printf '\n=== sanitizer build and tests (ASan + UBSan)\n'
cmake --preset sanitize -DPANEL_BUILD_TESTS=ON >/dev/null
cmake --build --preset sanitize
# The wine comparison already ran against the native build; the live-panel load
# test measures the cycle rate and the documents' whole-flight videos take
# minutes: both run in the native build only.
ctest --preset sanitize --no-tests=error -E '^(WineInspect|LiveLoad|DocumentedLongExamples)\.'

# --- fuzzing (fuzz/, preset fuzz: clang-14 with libFuzzer, ASan and UBSan) ---
# Every harness runs for a bounded time on its seeds, two at a time (about
# 40 s each, FUZZ_SECONDS to change); any finding fails the run and names its
# reproducer. The long run is in docs/reliability.md.
printf '\n=== fuzzing: each harness for %s s\n' "${FUZZ_SECONDS:-40}"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
tools/run_fuzz.sh

# --- the live panel in a real browser (Debian's chromium, playwright-core) ---
printf '\n=== live panel in headless chromium\n'
(cd tests/browser && npm ci --no-audit --no-fund >/dev/null &&
  PANELHOST="$PWD/../../build/default/bin/panelhost" \
  PANELHOST_MODULE_DIR="$PWD/../../build/default/modules" npm test)
