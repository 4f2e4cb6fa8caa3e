#!/usr/bin/env bash
# Live-panel figures: builds panelhost and the benchmark drivers, starts
# `panelhost serve` on loopback and measures
#   (a) click to changed pixels in headless chromium (radio_1's on/off area,
#       CLICKS clicks, default 50), median and 90th percentile;
#   (b) the moving panel (heading, attitude, speed and altitude changed over
#       UDP faster than the panel cycles) drawn by one page at scale 1, the
#       server at --rate 60; with the page's tiles decoded by ImageDecoder (a
#       page from loopback or over https), unpacked through DecompressionStream
#       (a page from any other address) and decoded from Blobs (older browsers);
#   (b') the same to one WebSocket client that does not draw;
#   (c) ten WebSocket clients at once at the default rate, the server pinned
#       to one core (taskset -c 0), the clients on another;
#   (d) pages of their own size together, the panel moving: a PFD page of
#       2048 x 1536 device pixels, one of 390 x 844 at 3x, and the whole panel
#       at scale 1; each view's drawing and tiles a frame, beside the PFD drawn
#       alone at those sizes by bench/panel_bench.
# Prints a table, with the machine and its load. Not a test: nothing fails on
# a slow figure. Usage: tools/bench_live.sh [CLICKS] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
clicks=${1:-50}
seconds=${2:-10}
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
if [ ! -f build/default/build.ninja ]; then
  cmake --preset default >/dev/null
fi
cmake --build build/default --target panelhost live_clients panel_bench >/dev/null
(cd bench/live && { [ -d node_modules/playwright-core ] || npm ci --no-audit --no-fund >/dev/null; })
export PANELHOST_MODULE_DIR="$PWD/build/default/modules"
bin="$PWD/build/default/bin"
out=$(mktemp -d)
server=
stop_server() {
  if [ -n "$server" ]; then
    kill -TERM "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
    server=
  fi
}
trap 'stop_server; rm -rf "$out"' EXIT

# Starts the server with the given arguments; sets $server and $url.
start_server() {
  local udp=$1
  shift
  "$@" "$bin/panelhost" serve --listen 127.0.0.1:0 --udp "127.0.0.1:$udp" \
    "${SERVE_ARGS[@]}" >"$out/url" 2>"$out/server.log" &
  server=$!
  for _ in $(seq 100); do
    [ -s "$out/url" ] && break
    sleep 0.1
  done
  url=$(head -n1 "$out/url")
  [ -n "$url" ] || { cat "$out/server.log" >&2; exit 1; }
}
port_of() { sed -E 's#^http://[^:]+:([0-9]+)/.*#\1#' <<<"$1"; }
# A field of a JSON text ("a.b"), numbers to one decimal.
field() {
  node -e 'const o = JSON.parse(process.argv[1]);
    const v = process.argv[2].split(".").reduce((a, k) => a?.[k], o);
    console.log(typeof v === "number" ? String(Math.round(v * 10) / 10) : (v ?? "-"))' "$1" "$2"
}
udp_port=$((20000 + RANDOM % 20000))

# (a) click latency, default rate.
SERVE_ARGS=()
start_server "$udp_port"
lat=$(node bench/live/browser.mjs latency "$url" "$clicks")
stop_server

# (b) one page, moving panel, --rate 60.
SERVE_ARGS=(--rate 60)
start_server "$udp_port"
fps=$(node bench/live/browser.mjs fps "$url" "$seconds" "$udp_port" 120)
stop_server
start_server "$udp_port"
fps_lan=$(node bench/live/browser.mjs fps "$url" "$seconds" "$udp_port" 120 lan)
stop_server
start_server "$udp_port"
fps_blobs=$(node bench/live/browser.mjs fps "$url" "$seconds" "$udp_port" 120 blobs)
stop_server

# (b') the same server and motion to one client that does not draw: the
# server's side of (b) without the browser competing for the cores.
SERVE_ARGS=(--rate 60)
start_server "$udp_port"
curl -fsS -X POST -H 'Content-Type: application/json' -d '{"display":1}' "${url}api/named" >/dev/null
one=$("$bin/live_clients" --port "$(port_of "$url")" --clients 1 --seconds "$seconds" \
  --udp "$udp_port" --motion-rate 120)
one_state=$(curl -fsS "${url}api/state")
stop_server

# (c) ten clients, default rate, server on one core.
SERVE_ARGS=()
start_server "$udp_port" taskset -c 0
curl -fsS -X POST -H 'Content-Type: application/json' -d '{"display":1}' "${url}api/named" >/dev/null
many=$(taskset -c 1 "$bin/live_clients" --port "$(port_of "$url")" --clients 10 \
  --seconds "$seconds" --udp "$udp_port" --motion-rate 60)
state=$(curl -fsS "${url}api/state")
stop_server
# (d) views of their own size, default rate, the panel moving.
SERVE_ARGS=()
start_server "$udp_port"
curl -fsS -X POST -H 'Content-Type: application/json' -d '{"display":1}' "${url}api/named" >/dev/null
"$bin/live_clients" --port "$(port_of "$url")" --clients 1 --seconds "$seconds" \
  --udp "$udp_port" --motion-rate 60 \
  --view '{"t":"view","gauge":"pfd","w":2048,"h":1536}' \
  --view '{"t":"view","gauge":"pfd","w":1170,"h":2532}' >"$out/views.json" &
clients=$!
# The views go with their clients: their figures are read while they run.
sleep $((seconds > 2 ? seconds - 1 : 1))
views_state=$(curl -fsS "${url}api/state")
wait "$clients"
stop_server
# (panel_bench prints through a reporter of its own: the figures go to a file.)
"$bin/panel_bench" --benchmark_filter='render_sized/pfd' --benchmark_out="$out/alone.json" \
  --benchmark_out_format=json --benchmark_min_time=1 >/dev/null 2>&1
alone=$(cat "$out/alone.json")
views_table=$(node -e '
  const s = JSON.parse(process.argv[1]);
  const b = JSON.parse(process.argv[2]).benchmarks;
  // The PFD drawn alone at the size its page was given (the bench names the
  // page size; its picture keeps the gauge proportions, as the view does).
  const alone = {};
  for (const r of b) if (r.name.startsWith("render_sized/pfd/")) alone[r.pixels] = r.cpu_time;
  for (const v of s.views) {
    const size = v.width + "x" + v.height;
    const a = v.label === "gauge pfd" ? alone[v.width * v.height] : undefined;
    // CPU against CPU: the work of the view in the CPU time of the panel thread.
    const ratio = a ? ` = ${(v.cpu_ms / a).toFixed(2)}x the PFD drawn alone at that size (${a.toFixed(1)} ms CPU)` : "";
    console.log(`  ${(v.label + " " + size).padEnd(42)} ${v.work_ms.toFixed(1)} ms a frame (drawing ${v.draw_ms.toFixed(1)}), CPU ${v.cpu_ms.toFixed(1)} ms${ratio}`);
  }
  console.log(`  ${"the panel cycle and inputs".padEnd(50)} ${s.cycle_ms.toFixed(1)} ms; whole cycle ${s.work_ms.toFixed(1)} ms at ${s.cycle_rate.toFixed(1)} cycles/s`);
' "$views_state" "$alone")
each=$(node -e 'const c=JSON.parse(process.argv[1]).clients.map(x=>x.fps).sort((a,b)=>a-b);
  console.log(`min ${c[0].toFixed(1)}, median ${c[c.length>>1].toFixed(1)}, max ${c[c.length-1].toFixed(1)}`)' "$many")

printf '\nlive panel: %s; %s cores; load average %s\n' \
  "$(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n1)" "$(nproc)" \
  "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-52s %s\n' 'figure' 'measured'
printf '%-52s %s\n' "(a) click to changed pixels, $(field "$lat" clicks) clicks, 18 Hz" \
  "median $(field "$lat" median_ms) ms, p90 $(field "$lat" p90_ms) ms (page counter median $(field "$lat" page_counter_median_ms) ms)"
for f in "$fps" "$fps_lan" "$fps_blobs"; do
  printf '%-52s %s\n' "(b) moving panel to one page, scale $(field "$f" server.scale), --rate 60" \
    "$(field "$f" whole_fps) whole frames/s ($(field "$f" tiles_per_s) tiles/s, $(field "$f" skipped_per_s) skipped/s), $(field "$f" drawn_fps) messages/s done, $(field "$f" presented_fps) animation frames/s changed; $(field "$f" decoder) (server $(field "$f" server.cycle_rate) cycles/s, $(field "$f" server.work_ms) ms each)"
done
printf '%-52s %s\n' "(b') the same to one client that does not draw" \
  "$(field "$one" clients.0.fps) frames/s received (server $(field "$one_state" cycle_rate) cycles/s, $(field "$one_state" work_ms) ms each)"
printf '%-52s %s\n' "(c) 10 clients, 18 Hz, server on one core" \
  "$each frames/s each (server $(field "$state" cycle_rate) cycles/s, $(field "$state" work_ms) ms each)"
printf '(d) pages of their own size together, 18 Hz, moving panel: drawing and tiles a frame\n%s\n' \
  "$views_table"
printf '\nwhere a click goes (medians): input to handler %s ms, to sent %s ms, to its frame received %s ms,\n' \
  "$(field "$lat" breakdown.input_to_handler_ms)" "$(field "$lat" breakdown.handler_to_sent_ms)" \
  "$(field "$lat" breakdown.sent_to_frame_received_ms)"
printf '  to drawn %s ms, to the animation frame %s ms; server cycles early for an input: %s\n' \
  "$(field "$lat" breakdown.received_to_drawn_ms)" "$(field "$lat" breakdown.drawn_to_animation_frame_ms)" \
  "$(field "$lat" server.early_cycles)"
