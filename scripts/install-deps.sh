#!/usr/bin/env bash
# Installs the Debian packages the project needs, when some are missing.
# As root it runs apt-get itself; otherwise it prints the exact command to run.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  nlohmann-json3-dev libasio-dev libsqlite3-dev sqlite3
  qt6-base-dev libgl1-mesa-dev qt6-translations-l10n
  xvfb xauth
  clang libclang-rt-dev
  python3
  libssl-dev openssl libsodium-dev
  libxml2-dev libzip-dev
  libpq-dev postgresql postgresql-client
  poppler-utils fonts-liberation2
  help2man lintian dpkg-dev fakeroot file systemd
)

usage() {
  cat <<USAGE
Usage: scripts/install-deps.sh [--check] [--help]
Installs the Debian packages needed to build and test the project.
  --check   only list the missing packages; exit 1 when some are missing
  --help    show this text
USAGE
}

check_only=0
for arg in "$@"; do
  case "$arg" in
    --check) check_only=1 ;;
    -h|--help) usage; exit 0 ;;
    *) echo "install-deps: unknown option '$arg'" >&2; usage >&2; exit 2 ;;
  esac
done

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

echo "install-deps: missing: ${missing[*]}"
[ $check_only = 1 ] && exit 1

if [ "$(id -u)" -ne 0 ]; then
  echo "install-deps: run as root:" >&2
  echo "  sudo apt-get update && sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}"
