#!/usr/bin/env bash
# Builds the benchmarks (Release, in their own build folder) and runs every
# one of them, then prints the machine and every ratio measured:
#   hlv-server-bench  the same calls on SQLite and on PostgreSQL (a throwaway
#                     cluster started here as tests/pg/pg-cluster.sh does,
#                     stopped at the end; without PostgreSQL that half is
#                     skipped, visibly): CalculaReceitaBruta over 1,000,000
#                     notes in five years beside the same sums as one plain
#                     SQL query (goal on PostgreSQL: at most 0.05);
#                     GetReceitaBruta round trip (p50, p99) beside a raw
#                     loopback round trip; calls per second with 1, 8 and 64
#                     clients, 64 beside a multi-threaded echo server; a
#                     month's change beside one plain commit, 64 writers
#                     beside one; then 64 clients over two hlv-server
#                     processes on one PostgreSQL beside one process (goal:
#                     at least 1.6)
#   hlv-client-bench  SetData of a 10,000-row packet beside parsing its JSON
#   hlv-screen-bench  the screen's header exit (four server calls through the
#                     loaded module, against hlv-server) beside four raw round trips
#   hlv-import-bench  10,000 typical NF-e files imported through hlv-server into
#                     a database holding 1,000,000 notes beside libxml2 alone
#                     parsing them (goal: at most 2), the monthly sums checked
#
#   scripts/bench.sh [--build-dir DIR] [--notes N] [--quick]
#
# --notes  notes of the calculation benchmark (default 1000000)
# --quick  shorter runs (100,000 notes, short timings), to see that all works
# Every ratio that has a goal is printed with it and whether the run met it.
# Speed is never asserted: the figures are for reading (docs/benchmarks.md).
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/bench
notes=1000000
quick=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build-dir) build="$2"; shift 2 ;;
    --notes) notes="$2"; shift 2 ;;
    --quick) quick=1; notes=100000; shift ;;
    -h|--help) sed -n '2,29p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "bench.sh: unknown option '$1'" >&2; exit 2 ;;
  esac
done

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DHLV_BUILD_DESKTOP=OFF -DHLV_BUILD_BENCH=ON >/dev/null
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 2)" \
      --target hlv-server hlv-server-bench hlv-client-bench hlv-screen-bench hlv-import-bench PKG_HLV30512 >/dev/null

out=$(mktemp -d)
trap 'sh tests/pg/pg-cluster.sh stop "$out/pg" 2>/dev/null || true; rm -rf "$out"' EXIT
gb=()
# The PostgreSQL half: a cluster of its own in a temporary folder, on a free
# loopback port; pg-cluster.sh leaves "unavailable" there when PostgreSQL is
# not installed, and the benchmark then says so and skips that half.
if ! sh tests/pg/pg-cluster.sh start "$out/pg"; then
  mkdir -p "$out/pg"
  echo "the PostgreSQL cluster did not start (see above)" >"$out/pg/unavailable"
fi
server_args=(--notes "$notes" --pg-state "$out/pg" --server-exe "$build/server/hlv-server")
import_args=(--notes "$notes")
if [ "$quick" = 1 ]; then
  gb+=(--benchmark_min_time=0.05)
  server_args+=(--seconds 0.5)
  import_args+=(--files 1000)
fi

echo "== machine"
echo "date: $(date -u '+%Y-%m-%d %H:%M UTC')"
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "nproc: $(nproc)"
lscpu | head -n 15
free -h | head -n 2
echo

echo "== hlv-server-bench"
"$build/bench/server/hlv-server-bench" "${server_args[@]}" | tee "$out/server.txt"
echo
echo "== hlv-client-bench"
"$build/bench/client/hlv-client-bench" "${gb[@]}" | tee "$out/client.txt"
echo
echo "== hlv-screen-bench"
"$build/bench/screen/hlv-screen-bench" "${gb[@]}" | tee "$out/screen.txt"
echo
echo "== hlv-import-bench"
"$build/bench/import/hlv-import-bench" "${import_args[@]}" | tee "$out/import.txt"

echo
echo "== every ratio of this run (load average at the end: $(cut -d' ' -f1-3 /proc/loadavg))"
grep -E '^  ratio' "$out/server.txt" | sed 's/^ */  server: /'
grep -E 'ratio|sums' "$out/import.txt" | sed 's/^ */  import: /'
for f in client screen; do
  sed -n '/^Ratios/,$p' "$out/$f.txt" | grep -v '^Ratios' | grep -v '^$' | sed "s/^ */  $f: /"
done
echo
sed -n '/^The same calls on both stores/,/^$/p' "$out/server.txt"
