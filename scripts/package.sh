#!/bin/sh
# Builds the Debian packages hlv30512-common, -server, -desktop, -tools and -dev.
#
#   scripts/package.sh [BUILD_DIR [OUT_DIR]]
#
# BUILD_DIR (default build/package) is a build of its own, installed under
# /usr with the configuration in /etc and the service in /lib/systemd/system;
# the .deb files go to OUT_DIR (default build/packages). JOBS sets the build's
# parallelism (default 4). Install them with: apt install ./OUT_DIR/*.deb
set -eu

src=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$src/build/package}
out=${2:-$src/build/packages}

# Debian's hardening flags (stack protector, fortified functions, read-only
# relocations bound at load time), as packages built by the distribution have.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake -S "$src" -B "$build" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$cxxflags" \
    -DCMAKE_EXE_LINKER_FLAGS="$ldflags" -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" \
    -DCMAKE_INSTALL_PREFIX=/usr \
    -DCMAKE_INSTALL_SYSCONFDIR=/etc \
    -DCMAKE_INSTALL_LOCALSTATEDIR=/var \
    -DHLV_SYSTEMD_UNITDIR=/lib/systemd/system \
    -DHLV_BUILD_TESTS=OFF -DHLV_BUILD_BENCH=OFF -DHLV_SANITIZE=OFF >/dev/null
cmake --build "$build" -j "${JOBS:-4}"
mkdir -p "$out"
rm -f "$out"/hlv30512-*.deb
(cd "$build" && cpack -G DEB -B "$out" >/dev/null)
rm -rf "$out/_CPack_Packages"
ls -1 "$out"/hlv30512-*.deb
