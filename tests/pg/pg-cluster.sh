#!/bin/sh
# A throwaway PostgreSQL cluster for the tests: started on a free loopback
# port in a temporary folder, as an unprivileged user when run as root, and
# stopped and removed at the end.
#
#   pg-cluster.sh start STATE   starts it; STATE/conninfo and STATE/password
#                               tell the tests how to connect. Without
#                               PostgreSQL, STATE/unavailable says why and the
#                               tests that need it skip.
#   pg-cluster.sh stop STATE    stops it and removes its files.
set -eu

usage() { echo "usage: $0 start|stop STATE_DIR" >&2; exit 2; }
[ $# -eq 2 ] || usage
action=$1
state=$2

find_bin() {
    for d in $(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V -r); do
        if [ -x "$d/initdb" ] && [ -x "$d/pg_ctl" ]; then echo "$d"; return 0; fi
    done
    command -v initdb >/dev/null 2>&1 && dirname "$(command -v initdb)" && return 0
    return 1
}

# Runs a command as the cluster's owner.
as_owner() {
    if [ "$(id -u)" -eq 0 ]; then
        setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env -- "$@"
    else
        "$@"
    fi
}

free_port() {
    python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()'
}

stop() {
    [ -f "$state/datadir" ] || { rm -rf "$state"; return 0; }
    data=$(cat "$state/datadir")
    bin=$(cat "$state/bindir")
    as_owner "$bin/pg_ctl" -D "$data/db" -m immediate -w stop >/dev/null 2>&1 || true
    rm -rf "$data" "$state"
}

start() {
    stop
    mkdir -p "$state"
    if ! bin=$(find_bin); then
        echo "PostgreSQL is not installed (no initdb/pg_ctl under /usr/lib/postgresql); scripts/install-deps.sh installs it" \
            >"$state/unavailable"
        echo "pg-cluster: $(cat "$state/unavailable"); the PostgreSQL tests skip" >&2
        return 0
    fi
    echo "$bin" >"$state/bindir"
    data=$(mktemp -d /tmp/hlv-pg-test.XXXXXX)
    echo "$data" >"$state/datadir"
    chmod 700 "$data"
    [ "$(id -u)" -ne 0 ] || chown nobody:nogroup "$data"
    password=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
    printf '%s\n' "$password" >"$data/pw"
    [ "$(id -u)" -ne 0 ] || chown nobody:nogroup "$data/pw"
    chmod 600 "$data/pw"
    as_owner "$bin/initdb" -D "$data/db" -U hlv --pwfile="$data/pw" --auth=scram-sha-256 -E UTF8 \
        --locale=C.UTF-8 >"$data/initdb.log" 2>&1 || { cat "$data/initdb.log" >&2; return 1; }
    tries=0
    while :; do
        port=$(free_port)
        # Loopback only, the socket in our own folder, fsync on: the
        # durability tests kill servers and need what was committed.
        if as_owner "$bin/pg_ctl" -D "$data/db" -l "$data/server.log" -w -t 60 \
            -o "-c listen_addresses=127.0.0.1 -c port=$port -c unix_socket_directories=$data -c max_connections=300 -c shared_buffers=32MB" \
            start >/dev/null 2>&1; then
            break
        fi
        tries=$((tries + 1))
        if [ $tries -ge 5 ]; then cat "$data/server.log" >&2; return 1; fi
    done
    printf 'host=127.0.0.1 port=%s dbname=postgres user=hlv\n' "$port" >"$state/conninfo"
    cp "$data/pw" "$state/password"
    chmod 600 "$state/password"
    echo "pg-cluster: PostgreSQL ($bin) on 127.0.0.1:$port, data in $data" >&2
}

case $action in
    start) start ;;
    stop) stop ;;
    *) usage ;;
esac
