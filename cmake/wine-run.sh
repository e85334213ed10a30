#!/usr/bin/env bash
# Runs a Windows program under Wine, the way CTest runs a test executable:
#   wine-run.sh PROGRAM.exe [ARGS...]
#   wine-run.sh --prepare      (only create the prefix)
# Wine stays quiet (WINEDEBUG=-all unless set), works in a prefix of its own
# (WINEPREFIX, by default ~/.cache/tamrik-wine) that the first call creates,
# and the program's CRLF line ends on standard output become LF, so that
# output reads as a Linux program's would (GoogleTest's test list among it).
# The program's exit status is passed on. Creating a prefix takes several
# seconds, longer than GoogleTest's test discovery may, so Windows builds
# prepare it while building.
set -euo pipefail

export WINEDEBUG="${WINEDEBUG:--all}"
export WINEPREFIX="${WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/tamrik-wine}"
wine=${WINE:-wine}
if ! command -v "$wine" >/dev/null 2>&1; then
    echo "wine-run.sh: $wine is not installed (Debian: wine, wine64); Windows programs cannot run" >&2
    # Building does not need Wine: only running does.
    [ "${1:-}" = "--prepare" ] && exit 0
    exit 127
fi

# Several tests may start at once on a fresh prefix: one of them creates it.
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    mkdir -p "$(dirname "$WINEPREFIX")"
    (
        flock 9
        if [ ! -f "$WINEPREFIX/system.reg" ]; then
            "$wine" wineboot --init >/dev/null 2>&1 || true
            wineserver --wait >/dev/null 2>&1 || true
        fi
    ) 9>"$WINEPREFIX.lock"
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
        echo "wine-run.sh: could not create the Wine prefix $WINEPREFIX" >&2
        exit 125
    fi
fi

[ "${1:-}" = "--prepare" ] && exit 0
# Under load a Wine client now and then fails to reach its wineserver (or
# to start the program) before any of the program runs; Wine says so on
# standard error, or for a program it could not start on standard output.
# Such a start is tried once more; a program's own failure never is.
errors=$(mktemp)
output=$(mktemp)
trap 'rm -f "$errors" "$output"' EXIT
for attempt in 1 2; do
    status=0
    "$wine" "$@" 2>"$errors" | tr -d '\r' | tee "$output" || status=$?
    cat "$errors" >&2
    [ "$status" -ne 0 ] && [ "$attempt" -eq 1 ] &&
        grep -q -E '^wine client error|ShellExecuteEx failed' "$errors" "$output" || break
    echo "wine-run.sh: Wine could not start $1; trying once more" >&2
    sleep 1
done
# WINEDEBUG=-all also silences Wine's own errors: say at least who failed.
[ "$status" -eq 0 ] || echo "wine-run.sh: $* exited with status $status" >&2
exit "$status"
