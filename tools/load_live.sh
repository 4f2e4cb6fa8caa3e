#!/usr/bin/env bash
# The live panel under hostile load, the figures of docs/reliability.md:
#   (a) `panelhost serve --udp --record` for SECONDS (default 600) under a UDP
#       flood from two senders, 16 WebSocket clients of which 4 never read, an
#       API client writing 1,000 new names a second and 64 idle connections
#       (bench/live/attack.cpp); then SIGTERM, and the recording checked: every
#       altitude the panel took is in it, in order, the last one last; and
#       played back with `panelhost play` (its last half second);
#   (b) CHURN (default 10000) WebSocket clients connecting and going one
#       after the other, against the sanitizer build (preset sanitize): any
#       sanitizer report fails it.
# Not a test: prints the figures, exits 1 when an aim is missed.
# Usage: tools/load_live.sh [SECONDS] [CHURN]     (CHURN 0: skip (b))
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
churn=${2:-10000}
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=1
for preset in default $([ "$churn" -gt 0 ] && echo sanitize); do
  [ -f "build/$preset/build.ninja" ] || cmake --preset "$preset" >/dev/null
done
nice -n 5 cmake --build build/default -j2 --target panelhost live_attack >/dev/null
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
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
free_udp() { python3 -c 'import socket; s=socket.socket(type=socket.SOCK_DGRAM); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }

# Starts `panelhost serve` of build $1 with the rest as arguments; sets $server and $port.
start_server() {
  local build=$1
  shift
  port=$(free_port)
  PANELHOST_MODULE_DIR="$PWD/build/$build/modules" \
    "build/$build/bin/panelhost" serve --listen "127.0.0.1:$port" "$@" \
    >"$out/url" 2>"$out/serve.log" &
  server=$!
  for _ in $(seq 100); do
    [ -s "$out/url" ] && return 0
    sleep 0.2
  done
  echo "panelhost serve did not start:" >&2
  cat "$out/serve.log" >&2
  exit 1
}

failed=0
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
if [ "$seconds" -gt 0 ]; then
  udp=$(free_udp)
  start_server default --udp "$udp" --record "$out/session.csv"
  figures=$(build/default/bin/live_attack --port "$port" --pid "$server" --udp "$udp" \
    --seconds "$seconds") || failed=1
  echo "load: $figures"
  last=$(curl -s "http://127.0.0.1:$port/api/variables" |
    python3 -c 'import json,sys; print(next(v["value"] for v in json.load(sys.stdin)["variables"] if v["name"]=="altitude"))')
  rss=$(awk '/VmRSS/ {print $2 / 1024}' "/proc/$server/status")
  kill -TERM "$server"
  status=0
  wait "$server" || status=$?
  server=
  echo "serve: exit $status after SIGTERM, resident memory at the end ${rss} MB"
  [ "$status" -eq 0 ] || failed=1
  python3 - "$out/session.csv" "$last" "$figures" <<'EOF' || failed=1
import json, re, sys
text = open(sys.argv[1]).read()
last = float(sys.argv[2])
figures = json.loads(sys.argv[3])
alts = [float(a) for a in re.findall(r'set:altitude=([0-9.e+-]+)', text)]
ordered = all(b > a for a, b in zip(alts, alts[1:]))
print(f"recording: {len(text) / 1e6:.1f} MB, {len(alts)} altitudes of "
      f"{figures['altitude_sent']} sent (UDP may lose some), in order: {ordered}, "
      f"last {alts[-1] if alts else None} (the panel's: {last})")
ok = (ordered and alts and alts[-1] == last and figures['min_cycle_rate'] >= 17
      and figures['max_rss_mb'] < 300 and figures['reader_windows_without_frames'] == 0)
print("aims (>= 17 cycles/s, < 300 MB, readers fed, recording whole):", "held" if ok else "MISSED")
sys.exit(0 if ok else 1)
EOF
  # The recording plays back, however long it grew: its last half second to PNG frames.
  end=$(grep -o '^@[0-9.e+-]*' "$out/session.csv" | tail -1 | tr -d @)
  from=$(python3 -c "print(max(0.0, $end - 0.5))")
  started=$(date +%s.%N)
  if build/default/bin/panelhost play "$out/session.csv" --rate 18 --from "$from" --to "$end" \
    --scale 0.25 --out "$out/frames/" >/dev/null 2>"$out/play.log"; then
    echo "playback: the recording's last 0.5 s (from $from s) played in" \
      "$(python3 -c "print(round($(date +%s.%N) - $started, 1))") s," \
      "$(ls "$out/frames" | wc -l) frames"
  else
    echo "playback: FAILED: $(cat "$out/play.log")"
    failed=1
  fi
fi

if [ "$churn" -gt 0 ]; then
  nice -n 5 cmake --build build/sanitize -j2 --target panelhost >/dev/null
  start_server sanitize
  figures=$(build/default/bin/live_attack --port "$port" --churn "$churn") || failed=1
  kill -TERM "$server"
  status=0
  wait "$server" || status=$?
  server=
  reports=$(grep -c -E 'ERROR: (Address|Leak|Undefined)Sanitizer|runtime error:|Assertion' \
    "$out/serve.log" || true)
  echo "churn (sanitizer build): $figures; exit $status; sanitizer reports: $reports"
  [ "$status" -eq 0 ] && [ "$reports" -eq 0 ] || { failed=1; cat "$out/serve.log" >&2; }
fi
exit $failed
