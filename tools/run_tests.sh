#!/usr/bin/env bash
# Builds everything and runs every test: the native build with its tests, the
# Windows builds with their cross-checks (tools/build_all.sh), the release
# archives (tools/release.sh) and their test, then the same native tests under
# AddressSanitizer and UndefinedBehaviorSanitizer, fuzzing and the browser test.
set -euo pipefail
cd "$(dirname "$0")/.."
cat <<'PLAN'
tools/run_tests.sh will: install the Debian packages (tools/install_deps.sh),
build the native, Windows 32-bit and 64-bit and sanitizer builds, make the
release archives in dist/ (tools/release.sh) and run every test (native,
Windows cross-checks under wine, the release, ASan+UBSan, fuzzing, browser).
On a 2-core machine this takes about 30 to 45 minutes from scratch, a few
minutes with a warm ccache.
PLAN
tools/install_deps.sh
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
# With ccache (when installed and no other launcher is set), the release's
# clean builds compile nothing the preset builds did not compile already.
if command -v ccache >/dev/null && [ -z "${CMAKE_CXX_COMPILER_LAUNCHER:-}" ]; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache
  export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
fi
export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-2}

tools/build_all.sh

# --- the release (tools/release.sh: clean builds of its own) and its test ---
printf '\n=== release archives and their test\n'
tools/release.sh
PANEL_RELEASE_DIR="$PWD/dist" ctest --test-dir "${PANEL_NATIVE_DIR:-build/default}" \
  --no-tests=error --output-on-failure -R '^Release\.'

printf '\n=== sanitizer build and tests (ASan + UBSan)\n'
cmake --preset sanitize -DPANEL_BUILD_TESTS=ON >/dev/null
cmake --build --preset sanitize
# The wine comparison already ran against the native build; the live-panel load
# test measures the cycle rate and the documents' whole-flight videos take
# minutes: both run in the native build only.
ctest --preset sanitize --no-tests=error -E '^(WineInspect|LiveLoad|DocumentedLongExamples|Release)\.'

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
