#!/usr/bin/env bash
# Builds panelhost and runs the live panel: the built-in panel served on
# 127.0.0.1 (open the address it prints in a browser; Ctrl-C ends it).
# Extra arguments go to `panelhost serve` (for example --listen, --rate, --play).
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
if [ ! -f build/default/build.ninja ]; then
  cmake --preset default >/dev/null
fi
cmake --build build/default --target panelhost >/dev/null
export PANELHOST_MODULE_DIR="$PWD/build/default/modules"
args=("$@")
# The built-in flight, where this build plays flights.
if [ ${#args[@]} -eq 0 ] && build/default/bin/panelhost serve --help 2>/dev/null | grep -q -- --play; then
  args=(--play flight)
fi
if command -v xdg-open >/dev/null && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  (sleep 2 && xdg-open "http://127.0.0.1:8080/" >/dev/null 2>&1 || true) &
fi
exec build/default/bin/panelhost serve "${args[@]}"
