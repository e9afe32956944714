#!/bin/sh
# Every header of the installed platform package compiles on its own, with
# the installation's include folder and the system's as the only ones, and
# without a warning: a screen may include any of them first, and none may
# lean on a header that was not installed (an internal header, test support,
# the product's screen).
#
#   check_platform_headers.sh PREFIX [CXX]
set -eu

prefix=$1
cxx=${2:-c++}
include="$prefix/include/hlv30512"

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

[ -d "$include/platform" ] || fail "no platform headers under $include"
count=0
for header in "$include"/platform/*/*.h; do
    name=${header#"$include"/}
    out=$(printf '#include "%s"\n' "$name" | "$cxx" -std=c++20 -fsyntax-only -Wall -Wextra -Wpedantic -Wshadow \
        -I"$include" -x c++ - 2>&1) || fail "$name does not compile on its own: $out"
    [ -z "$out" ] || fail "$name compiles with warnings: $out"
    count=$((count + 1))
done
echo "ok: the $count installed platform headers compile on their own"
