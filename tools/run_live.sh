#!/usr/bin/env bash
# The live panel: installs what the native build needs (tools/install_deps.sh
# --main), builds panelhost and the modules, and serves the built-in panel
# playing the built-in flight on http://127.0.0.1:8080/. Prints the address to
# open (and opens it where there is a desktop); Ctrl-C ends it.
#
# Extra arguments go to `panelhost serve`, for example
#   tools/run_live.sh --listen 127.0.0.1:9000 --rate 30
#   tools/run_live.sh --play scenarios/abnormal.csv --record session.csv
#   tools/run_live.sh --listen 0.0.0.0:8080 --udp 49000   # the address printed holds the token
set -euo pipefail
cd "$(dirname "$0")/.."
tools/install_deps.sh --main
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
if [ -f build/default/CMakeCache.txt ]; then
  cmake --preset default >/dev/null  # an existing build keeps its settings
else
  cmake --preset default -DPANEL_BUILD_TESTS=OFF -DPANEL_BUILD_BENCH=OFF >/dev/null
fi
cmake --build --preset default --target panelhost
export PANELHOST_MODULE_DIR="$PWD/build/default/modules"

args=("$@")
play=1
for a in "$@"; do
  case $a in --play | --play=*) play=0 ;; esac
done
if [ "$play" = 1 ]; then
  args=(--play flight "${args[@]}")
fi

# panelhost serve prints the address once it listens (the only line it writes
# on standard output); the rest of its talk is on standard error.
open_page() {
  local url
  IFS= read -r url || return 0
  printf 'The live panel: %s\n' "$url"
  if command -v xdg-open >/dev/null && [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    xdg-open "$url" >/dev/null 2>&1 || true
  fi
  cat >/dev/null
}
exec build/default/bin/panelhost serve "${args[@]}" > >(open_page)
