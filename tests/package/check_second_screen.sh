#!/bin/sh
# Builds the example screen module of examples/second-screen against the
# platform package of one installation, as a screen outside this tree is
# built, and plays its session with that installation's hlv-script:
#   - find_package(hlv_platform) takes the package of that installation;
#   - it compiles without a warning, and every platform header it is
#     compiled with is an installed one (none comes from a source tree);
#   - the module's dynamic symbols are its entry points only;
#   - the transcript of session.script is session.transcript, both beside
#     the example;
#   - when the installation has hlv-desktop, the desktop opens the module's
#     screen offscreen and saves a picture of it.
#
#   check_second_screen.sh PREFIX EXAMPLE_DIR WORK_DIR [CMAKE [CXX]]
#
# PREFIX is the installation's prefix (bin/hlv-script, the package under
# lib/); WORK_DIR is emptied first.
set -eu

prefix=$1
example=$2
work=$3
cmake=${4:-cmake}
cxx=${5:-c++}
here=$(cd "$(dirname "$0")" && pwd)

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

rm -rf "$work"
mkdir -p "$work/home"
build="$work/build"
real_prefix=$(realpath "$prefix")

# ---- configure and build, seeing nothing but the installation
"$cmake" -S "$example" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$work/configure.log" 2>&1 || {
    cat "$work/configure.log" >&2
    fail "configuring $example against $prefix"
}
found=$(sed -n 's/^hlv_platform_DIR:PATH=//p' "$build/CMakeCache.txt")
case $(realpath "$found") in
    "$real_prefix"/*) echo "ok: find_package(hlv_platform) found $found" ;;
    *) fail "find_package(hlv_platform) took '$found', not the package under $prefix" ;;
esac
"$cmake" --build "$build" >"$work/build.log" 2>&1 || {
    cat "$work/build.log" >&2
    fail "building $example"
}
module="$build/PKG_UNIDADES.so"
[ -f "$module" ] || fail "the build made no $module"
if grep -q 'warning:' "$work/build.log"; then
    cat "$work/build.log" >&2
    fail "the example compiles with warnings"
fi

# The headers each source was compiled with, as the compiler reported them.
ninja=$(sed -n 's/^CMAKE_MAKE_PROGRAM:FILEPATH=//p' "$build/CMakeCache.txt")
"$ninja" -C "$build" -t deps | sed -n 's/^    //p' | grep '/platform/' >"$work/platform-headers" || true
[ -s "$work/platform-headers" ] || fail "the module was compiled with no platform header"
while read -r header; do
    case $(realpath "$header") in
        "$real_prefix"/include/hlv30512/platform/*) ;;
        *) fail "the module was compiled with $header, which is not in the installation" ;;
    esac
done <"$work/platform-headers"
echo "ok: $(wc -l <"$work/platform-headers") platform headers, all from $prefix/include/hlv30512"

"$cmake" -DMODULE="$module" -DNM=nm -DMAP="$example/exports.map" -P "$here/CheckExports.cmake" ||
    fail "the module shows more than its entry points"

# ---- the session, with the installation's own hlv-script
unset LD_LIBRARY_PATH
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
if ! "$prefix/bin/hlv-script" --locale pt_BR --module "$module" "$example/session.script" \
    >"$work/session.transcript" 2>"$work/session.err"; then
    cat "$work/session.err" >&2
    fail "hlv-script on $example/session.script"
fi
diff -u "$example/session.transcript" "$work/session.transcript" >&2 ||
    fail "the transcript differs from $example/session.transcript (this run's: $work/session.transcript)"
echo "ok: hlv-script played the example screen ($(wc -l <"$work/session.transcript") transcript lines)"

# ---- the desktop, when installed
if [ -x "$prefix/bin/hlv-desktop" ]; then
    if ! QT_QPA_PLATFORM=offscreen "$prefix/bin/hlv-desktop" --locale pt_BR --module "$module" --open \
        --screenshot "$work/shot.png" 2>"$work/desktop.err"; then
        cat "$work/desktop.err" >&2
        fail "hlv-desktop --module $module"
    fi
    [ "$(head -c 8 "$work/shot.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
        fail "hlv-desktop --screenshot wrote no PNG"
    echo "ok: hlv-desktop opened the example screen ($(wc -c <"$work/shot.png") bytes of screenshot)"
fi
