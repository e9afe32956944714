#!/usr/bin/env bash
# The whole set-up on a fresh machine: install what is missing, configure,
# build and run every test. Pass --asan to build and test under
# AddressSanitizer and UndefinedBehaviorSanitizer instead.
set -euo pipefail
cd "$(dirname "$0")/.."

preset=default
for arg in "$@"; do
  case "$arg" in
    --asan) preset=asan ;;
    -h|--help) echo "Usage: scripts/test.sh [--asan]"; exit 0 ;;
    *) echo "test.sh: unknown option '$arg'" >&2; exit 2 ;;
  esac
done

scripts/install-deps.sh
jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset "$preset" >/dev/null
cmake --build --preset "$preset" -j "$jobs"
export QT_QPA_PLATFORM=offscreen
ctest --preset "$preset" -j "$jobs"
