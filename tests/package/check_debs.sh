#!/bin/sh
# Builds the Debian packages with scripts/package.sh and checks them without
# installing anything on this machine:
#   - the files each package carries and the server's configuration file
#     marked as a conffile;
#   - the programs, unpacked into a throwaway root (dpkg -x), run from there:
#     hlv-server --version, hlv-script on the example, hlv-desktop
#     --screenshot offscreen, the server under the packaged configuration;
#   - the packaged platform libraries export none of the test support;
#   - the example screen of examples/second-screen built against the
#     unpacked hlv30512-dev and played by the unpacked hlv-script;
#   - the server package's scripts run against a throwaway root (DPKG_ROOT)
#     with the system commands they call replaced: install makes the user and
#     the 0700 database folder, remove keeps the database, purge deletes it;
#   - lintian reports no error (its warnings are printed);
#   - systemd-analyze verify accepts the unit, when it is on the machine.
#
#   check_debs.sh SOURCE_DIR WORK_DIR
set -eu

src=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

"$src/scripts/package.sh" "$work/build" "$work/debs" >"$work/package.log" 2>&1 || {
    tail -n 40 "$work/package.log" >&2
    fail "scripts/package.sh"
}
version=$(sed -n 's/^project(hlv30512 VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
arch=$(dpkg --print-architecture)
deb() { echo "$work/debs/hlv30512-$1_${version}_${arch}.deb"; }
packages="common server desktop tools dev"
for p in $packages; do
    [ -f "$(deb $p)" ] || fail "no package hlv30512-$p ($(deb $p))"
done
echo "ok: five packages built"

# ---- contents
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
has() {
    dpkg-deb -c "$(deb "$1")" | awk '{print $6}' | grep -qx "./$2" || fail "hlv30512-$1 lacks /$2"
}
for f in usr/bin/hlv-server "usr/lib/$multiarch/hlv30512/PKG_HLV30512.so" "usr/lib/$multiarch/hlv30512/libhlv_data.so" \
    usr/share/hlv30512/aliquotas-simples-nacional.json usr/share/man/man8/hlv-server.8.gz; do has common "$f"; done
for f in lib/systemd/system/hlv30512-server.service etc/hlv30512/server.conf usr/bin/hlv-admin \
    usr/share/man/man8/hlv-admin.8.gz; do has server "$f"; done
for f in usr/bin/hlv-desktop usr/share/applications/hlv-desktop.desktop usr/share/icons/hicolor/32x32/apps/hlv-desktop.png \
    usr/share/man/man1/hlv-desktop.1.gz; do has desktop "$f"; done
for f in usr/bin/hlv-script usr/bin/hlv-import usr/bin/hlv-report usr/share/man/man1/hlv-script.1.gz \
    usr/share/man/man1/hlv-import.1.gz usr/share/man/man1/hlv-report.1.gz; do has tools "$f"; done
for f in usr/include/hlv30512/platform/ui/Form.h usr/include/hlv30512/platform/data/ClientDataSet.h \
    "usr/lib/$multiarch/cmake/hlv_platform/hlv_platformConfig.cmake" \
    "usr/lib/$multiarch/cmake/hlv_platform/hlv_platformTargets.cmake"; do has dev "$f"; done
if dpkg-deb -c "$(deb dev)" | awk '{print $6}' | grep -q '\.so$'; then
    fail "hlv30512-dev carries a library of hlv30512-common"
fi
dpkg-deb -f "$(deb dev)" Depends | grep -q "hlv30512-common (= $version)" || fail "hlv30512-dev does not depend on hlv30512-common $version"
dpkg-deb -f "$(deb dev)" Depends | grep -q 'nlohmann-json3-dev' || fail "hlv30512-dev does not depend on nlohmann-json3-dev"
for p in $packages; do has $p "usr/share/doc/hlv30512-$p/copyright"; done
[ "$(dpkg-deb -I "$(deb server)" conffiles)" = /etc/hlv30512/server.conf ] || fail "server.conf is not a conffile"
dpkg-deb -f "$(deb desktop)" Depends | grep -q 'fonts-liberation2' || fail "hlv30512-desktop does not depend on fonts-liberation2"
dpkg-deb -f "$(deb desktop)" Depends | grep -q 'qt6-translations-l10n' || fail "hlv30512-desktop does not depend on qt6-translations-l10n"
dpkg-deb -f "$(deb desktop)" Depends | grep -q 'libqt6widgets6' || fail "hlv30512-desktop has no dependency from dpkg-shlibdeps"
grep -q '^Name=Cálculo Receita Bruta (Simples Nacional)$' "$src/packaging/hlv-desktop.desktop" || fail "menu entry name"
echo "ok: the packages carry their files"

# ---- the programs from a throwaway root
root="$work/root"
rm -rf "$root"
mkdir -p "$root"
for p in $packages; do dpkg -x "$(deb $p)" "$root"; done
sh "$here/check_installed.sh" "$root/usr/bin" "$src/automation/examples/session.script" "$root/etc/hlv30512/server.conf"
cmake -DNM=nm "-DLIBRARIES=$(echo "$root/usr/lib/$multiarch/hlv30512/"libhlv_*.so | tr ' ' ';')" \
    -P "$here/CheckNoTestSupport.cmake" || fail "a packaged library exports test support"
echo "ok: the packaged libraries export no test support"
sh "$here/check_second_screen.sh" "$root/usr" "$src/examples/second-screen" "$work/second-screen"

# ---- the server package's scripts against a throwaway root
sysroot="$work/sysroot"
stubs="$work/stubs"
rm -rf "$sysroot" "$stubs" "$work/control"
mkdir -p "$sysroot" "$stubs" "$work/control"
dpkg-deb -e "$(deb server)" "$work/control"
for cmd in adduser chown systemctl deb-systemd-helper deb-systemd-invoke; do
    printf '#!/bin/sh\necho "%s $*" >>"%s/calls"\n' "$cmd" "$work" >"$stubs/$cmd"
    chmod +x "$stubs/$cmd"
done
printf '#!/bin/sh\nexit 2\n' >"$stubs/getent"  # the user does not exist yet
chmod +x "$stubs/getent"
: >"$work/calls"
run_script() { env PATH="$stubs:$PATH" DPKG_ROOT="$sysroot" sh "$work/control/$1" "$2"; }

run_script postinst configure
grep -q '^adduser --system --group .*hlv30512$' "$work/calls" || fail "postinst made no system user: $(cat "$work/calls")"
grep -q "^chown hlv30512:hlv30512 $sysroot/var/lib/hlv30512\$" "$work/calls" || fail "postinst did not give the folder to the user"
[ "$(stat -c %a "$sysroot/var/lib/hlv30512")" = 700 ] || fail "the database folder is not 0700"
grep -q '^deb-systemd-helper enable hlv30512-server.service$' "$work/calls" || fail "postinst did not enable the service"
echo data >"$sysroot/var/lib/hlv30512/receita-bruta.db"
run_script prerm remove
run_script postrm remove
[ -f "$sysroot/var/lib/hlv30512/receita-bruta.db" ] || fail "removing the package deleted the database"
run_script postrm purge
[ ! -e "$sysroot/var/lib/hlv30512" ] || fail "purging the package left the database folder"
echo "ok: install makes the user and the 0700 folder, remove keeps the database, purge deletes it"

# ---- lintian
if command -v lintian >/dev/null; then
    lintian --allow-root "$work"/debs/hlv30512-*.deb >"$work/lintian.txt" 2>&1 || true
    grep '^[EW]:' "$work/lintian.txt" || true
    if grep -q '^E:' "$work/lintian.txt"; then fail "lintian reports errors"; fi
    echo "ok: lintian reports no error"
else
    echo "SKIPPED: lintian is not installed"
fi

# ---- the unit
if command -v systemd-analyze >/dev/null; then
    # Verified with its program at the throwaway root's path; any message fails.
    unit="$work/hlv30512-server.service"
    sed "s|^ExecStart=/usr/bin/|ExecStart=$root/usr/bin/|" "$root/lib/systemd/system/hlv30512-server.service" >"$unit"
    out=$(systemd-analyze verify --man=no "$unit" 2>&1) || fail "systemd-analyze verify: $out"
    [ -z "$out" ] || fail "systemd-analyze verify: $out"
    echo "ok: systemd-analyze verify accepts the unit"
else
    echo "SKIPPED: systemd-analyze is not on this machine; the unit was not verified"
fi
echo "the packages are sound"
