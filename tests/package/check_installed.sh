#!/bin/sh
# Runs the installed programs of one installation and checks that each does
# its job from there: the libraries found through the programs' RPATH, the
# screen module found in the installed library folder, nothing taken from the
# build tree.
#
#   check_installed.sh BINDIR EXAMPLE_SCRIPT [SERVER_CONF]
#
# BINDIR holds hlv-server, hlv-script and (when built) hlv-desktop. With
# SERVER_CONF the server is also started under that configuration file (its
# database moved to a scratch folder on the command line, which wins).
set -eu

bindir=$1
example=$2
conf=${3:-}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/hlv-installed.XXXXXX")
server_pid=
cleanup() {
    if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; wait "$server_pid" 2>/dev/null || true; fi
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
    echo "FAILED: $*" >&2
    exit 1
}

# Nothing from the environment may help the programs find their libraries.
unset LD_LIBRARY_PATH
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/home/.local/share" XDG_CONFIG_HOME="$scratch/home/.config"
mkdir -p "$HOME"

# Every program has its manual page, made from its own --help.
for program in "$bindir"/hlv-*; do
    name=$(basename "$program")
    page=$(ls "$bindir"/../share/man/man[18]/"$name".[18].gz 2>/dev/null | head -n 1)
    [ -n "$page" ] || fail "no manual page for $name"
    gzip -dc "$page" | grep -q -F -- '\-\-help' || fail "the manual page $page does not carry the options of $name"
done
echo "ok: a manual page for each program"

# The version, straight from the installed program.
version=$("$bindir/hlv-server" --version) || fail "hlv-server --version exited with $?"
case $version in
    "hlv-server "[0-9]*) echo "ok: $version" ;;
    *) fail "hlv-server --version printed '$version'" ;;
esac

# The example session with its embedded server, over a fresh demonstration database.
if ! "$bindir/hlv-script" --locale pt_BR "$example" >"$scratch/session.txt" 2>"$scratch/session.err"; then
    cat "$scratch/session.err" >&2
    fail "hlv-script on $example"
fi
grep -q 'call GetReceitaBruta("01", "2024", "00001")' "$scratch/session.txt" ||
    fail "the session transcript lacks the months' call: $(head -c 2000 "$scratch/session.txt")"
echo "ok: hlv-script played $(basename "$example") ($(wc -l <"$scratch/session.txt") transcript lines)"

# The desktop window, offscreen, saved as a picture.
if [ -x "$bindir/hlv-desktop" ]; then
    if ! QT_QPA_PLATFORM=offscreen "$bindir/hlv-desktop" --locale pt_BR --open --screenshot "$scratch/shot.png" \
        2>"$scratch/desktop.err"; then
        cat "$scratch/desktop.err" >&2
        fail "hlv-desktop --screenshot"
    fi
    [ "$(head -c 8 "$scratch/shot.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
        fail "hlv-desktop --screenshot wrote no PNG"
    echo "ok: hlv-desktop saved a screenshot ($(wc -c <"$scratch/shot.png") bytes)"
fi

# The revenue report from the installed tool, over its own embedded server
# and a demonstration database.
if [ -x "$bindir/hlv-report" ]; then
    "$bindir/hlv-server" --db "$scratch/report.db" --demo --exit 2>"$scratch/report-demo.err" ||
        { cat "$scratch/report-demo.err" >&2; fail "hlv-server --demo --exit"; }
    if ! "$bindir/hlv-report" --db "$scratch/report.db" --company 01 --table 00001 --year 2024 -o "$scratch/report.csv" \
        2>"$scratch/report.err"; then
        cat "$scratch/report.err" >&2
        fail "hlv-report over the demonstration database"
    fi
    grep -q '^Total;' "$scratch/report.csv" || fail "hlv-report wrote no total: $(head -c 2000 "$scratch/report.csv")"
    echo "ok: hlv-report wrote the report of 2024 ($(wc -l <"$scratch/report.csv") lines)"
fi

# The server under its configuration file; the database on the command line.
if [ -n "$conf" ]; then
    mkfifo "$scratch/out"
    "$bindir/hlv-server" --config "$conf" --listen 127.0.0.1:0 --db "$scratch/db/receita-bruta.db" \
        >"$scratch/out" 2>"$scratch/server.err" &
    server_pid=$!
    line=$(timeout 30 head -n 1 "$scratch/out") || true
    case $line in
        "listening 127.0.0.1:"[0-9]*) echo "ok: hlv-server under $conf: $line" ;;
        *) cat "$scratch/server.err" >&2; fail "hlv-server --config $conf printed '$line'" ;;
    esac
    kill "$server_pid"
    wait "$server_pid" || fail "hlv-server did not stop cleanly on SIGTERM"
    server_pid=
    [ -f "$scratch/db/receita-bruta.db" ] || fail "the server made no database at the path of its command line"
fi
echo "all installed programs work"
