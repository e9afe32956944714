#!/usr/bin/env bash
# Builds what is missing and opens the product: the desktop window over an
# embedded demonstration server. Arguments are passed to the program.
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in
  -h|--help)
    echo "Usage: scripts/run.sh [program options]"
    echo "Builds the project when needed and starts hlv-desktop (with its embedded demo server)."
    echo "Without a desktop build it falls back to the application server with demonstration data."
    exit 0 ;;
esac

scripts/install-deps.sh >/dev/null
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc 2>/dev/null || echo 2)" >/dev/null

bin=build/default
if [ -x "$bin/desktop/hlv-desktop" ]; then
  if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "run.sh: no display found; starting under a virtual X server (xvfb-run)" >&2
    exec xvfb-run -a "$bin/desktop/hlv-desktop" "$@"
  fi
  exec "$bin/desktop/hlv-desktop" "$@"
elif [ -x "$bin/server/hlv-server" ]; then
  db="$(mktemp -d)/demo.db"
  echo "run.sh: starting hlv-server with demonstration data over $db (Ctrl+C stops it)" >&2
  exec "$bin/server/hlv-server" --demo --auth none --db "$db" "$@"
else
  echo "run.sh: nothing to run yet; the build produced no program" >&2
  exit 0
fi
