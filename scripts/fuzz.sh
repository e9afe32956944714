#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, ASan + UBSan) and runs one or all of
# them for a given time, then prints how many inputs each ran and what it
# found. Targets: packet (data and change packets), rpc (request lines through
# the server's dispatcher), fixture (the fixture loader), reply (the client's
# reading of the server's answers), nfe (the NF-e XML reader).
#
#   scripts/fuzz.sh [--time SECONDS] [--jobs N] [--build-dir DIR] [all | TARGET...]
#
# --time   how long each target runs (default 600 s); targets run side by side
# --jobs   parallel fuzzing processes per target (libFuzzer -fork; default 1)
# Inputs that grow coverage go to DIR/corpus/<target>/ (the seed corpus in
# fuzz/corpus/<target>/ is only read); findings (crash-*, timeout-*, oom-*,
# leak-*) go to DIR/findings/<target>/, each run's output to DIR/logs/<target>.log.
# A finding is replayed with: DIR/fuzz/fuzz_<target> FILE
set -euo pipefail
cd "$(dirname "$0")/.."

time_s=600
jobs=1
build=build/fuzz
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --time) time_s="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --build-dir) build="$2"; shift 2 ;;
    -h|--help) sed -n '2,17p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    all) targets+=(packet rpc fixture reply nfe); shift ;;
    packet|rpc|fixture|reply|nfe) targets+=("$1"); shift ;;
    *) echo "fuzz.sh: unknown target or option '$1'" >&2; exit 2 ;;
  esac
done
[ ${#targets[@]} -gt 0 ] || targets=(packet rpc fixture reply nfe)

if [ "$build" = build/fuzz ]; then
  cmake --preset fuzz >/dev/null
else
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
        -DCMAKE_CXX_COMPILER=clang++ -DHLV_FUZZ=ON -DHLV_BUILD_DESKTOP=OFF -DHLV_BUILD_BENCH=OFF >/dev/null
fi
cmake --build "$build" --target $(printf 'fuzz_%s ' "${targets[@]}") -j "$(nproc 2>/dev/null || echo 2)"

mkdir -p "$build/logs"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$build/corpus/$t" "$build/findings/$t"
  args=(-max_total_time="$time_s" -dict="fuzz/dict/$t.dict" -artifact_prefix="$build/findings/$t/"
        -print_final_stats=1 -timeout=25 -rss_limit_mb=4096)
  if [ "$jobs" -gt 1 ]; then
    # Keep fuzzing after a finding, so one run reports them all.
    args+=(-fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  fi
  echo "fuzz_$t: running for ${time_s} s with $jobs job(s); log $build/logs/$t.log"
  "$build/fuzz/fuzz_$t" "${args[@]}" "$build/corpus/$t" "fuzz/corpus/$t" >"$build/logs/$t.log" 2>&1 &
  pids+=($!)
done
status=0
for p in "${pids[@]}"; do wait "$p" || status=1; done

echo
printf '%-8s %14s %10s %s\n' target executions corpus findings
for t in "${targets[@]}"; do
  log="$build/logs/$t.log"
  # The fork mode's last progress line, or the single process's final statistics.
  execs=$(grep -oE '^#[0-9]+: cov:' "$log" | tail -1 | tr -dc '0-9' || true)
  [ -n "$execs" ] || execs=$(grep -oE 'stat::number_of_executed_units: [0-9]+' "$log" | tail -1 | tr -dc '0-9' || true)
  found=$(find "$build/findings/$t" -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \) | wc -l)
  corpus=$(find "$build/corpus/$t" -type f | wc -l)
  printf '%-8s %14s %10s %s\n' "$t" "${execs:-?}" "$corpus" "$found"
done
total=0
for t in "${targets[@]}"; do total=$((total + $(find "$build/findings/$t" -type f | wc -l))); done
[ "$total" -eq 0 ] || { echo "findings in $build/findings/"; status=1; }
exit $status
