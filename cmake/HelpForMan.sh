#!/bin/sh
# Runs the program named by HLV_MAN_PROGRAM for help2man. help2man finds the
# synopsis under the heading of its own locale (C: "Usage:"); the programs
# write it in Portuguese ("Uso:"), so the first line is handed over with the
# heading it looks for. Everything else passes as the program wrote it.
if [ "$1" = "--help" ]; then
    text=$("$HLV_MAN_PROGRAM" --help) || exit $?
    printf '%s\n' "$text" | sed '1s/^Uso:/Usage:/'
else
    exec "$HLV_MAN_PROGRAM" "$@"
fi
