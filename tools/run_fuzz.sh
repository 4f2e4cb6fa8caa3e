#!/bin/sh
# Runs every fuzz harness of the fuzz preset for a bounded time on its seed
# corpus and dictionary, two at a time, and fails on the first finding.
#   tools/run_fuzz.sh [SECONDS]   (per harness; default $FUZZ_SECONDS or 40)
# FUZZ_BUILD_DIR (default build/fuzz) is where the preset built them. New
# corpus entries go to a scratch folder; the seeds in fuzz/corpus stay as they
# are. A finding leaves its reproducer in the scratch folder and names it.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-${FUZZ_SECONDS:-40}}
bin=${FUZZ_BUILD_DIR:-build/fuzz}/fuzz
work=${FUZZ_WORK_DIR:-$(mktemp -d "${TMPDIR:-/tmp}/panel-fuzz.XXXXXX")}
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

harnesses=""
for f in fuzz/*_fuzzer.cpp; do
  harnesses="$harnesses $(basename "$f" _fuzzer.cpp)"
done

run_one() {
  name=$1
  mkdir -p "$work/$name/corpus" "$work/$name/findings"
  dict=""
  [ -f "fuzz/dict/$name.dict" ] && dict="-dict=fuzz/dict/$name.dict"
  # Per input: at most 25 s (wall clock, on a shared machine) and 2 GB; the run: $seconds.
  # shellcheck disable=SC2086
  "$bin/${name}_fuzzer" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 \
    -max_len=65536 -print_final_stats=1 $dict -artifact_prefix="$work/$name/findings/" \
    "$work/$name/corpus" "fuzz/corpus/$name" >"$work/$name.log" 2>&1
}

report() {
  name=$1
  status=$2
  log="$work/$name.log"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
  cycles=$(sed -n 's/^module cycles: //p' "$log" | tail -n 1)
  printf '  %-14s %s: %s runs, %s/s, %s%s\n' "$name" \
    "$([ "$status" -eq 0 ] && echo ok || echo FINDING)" "${execs:-?}" "${rate:-?}" "${cov:-cov: ?}" \
    "${cycles:+, $cycles module cycles}"
  if [ "$status" -ne 0 ]; then
    tail -n 40 "$log"
    echo "reproducer: $(ls "$work/$name/findings/"* 2>/dev/null | head -n 1)"
  fi
}

for name in $harnesses; do
  [ -x "$bin/${name}_fuzzer" ] || { echo "missing $bin/${name}_fuzzer: cmake --preset fuzz && cmake --build --preset fuzz" >&2; exit 2; }
done

echo "fuzzing each harness for $seconds s, two at a time (scratch: $work)"
failed=0
set -- $harnesses
while [ $# -gt 0 ]; do
  a=$1; shift
  run_one "$a" & pa=$!
  b=""
  if [ $# -gt 0 ]; then
    b=$1; shift
    run_one "$b" & pb=$!
  fi
  sa=0; wait $pa || sa=$?
  report "$a" $sa
  [ $sa -eq 0 ] || failed=1
  if [ -n "$b" ]; then
    sb=0; wait $pb || sb=$?
    report "$b" $sb
    [ $sb -eq 0 ] || failed=1
  fi
done
if [ $failed -ne 0 ]; then
  echo "fuzzing found faults (reproducers under $work)" >&2
  exit 1
fi
[ -n "${FUZZ_WORK_DIR:-}" ] || rm -rf "$work"
