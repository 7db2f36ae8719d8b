#!/usr/bin/env bash
# Runs a Windows program under Wine: wine-run.sh PROGRAM.exe [ARGS...]; its exit code is the program's.
# /usr/lib/wine/wine64 takes both builds: it hands an i686 program to the 32-bit loader.
#
# Wine now and then loses a program before it runs a line of it: the start ends within a few tens of
# milliseconds, prints nothing and returns non-zero. Such a start, and nothing else, is made again (at
# most twice more). Each restart is told on stderr and added as a line to $TARVINEL_WINE_RESTARTS when
# that is set, so that scripts/test can count them. A program that printed anything, or ran longer,
# has started: whatever it returns stands.
set -u
# TARVINEL_WINE_LOADER replaces Wine for the test of this script (tests/scripts/wine_run_test.sh).
wine=${TARVINEL_WINE_LOADER:-/usr/lib/wine/wine64}
lost_below_ms=250

out=$(mktemp) err=$(mktemp)
pid=
finish() {
    cat "$out"
    cat "$err" >&2
    rm -f "$out" "$err"
}
trap finish EXIT
# ctest ends a test that timed out with a signal: end the program, and still pass on what it printed.
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; exit 143' TERM INT

for attempt in 1 2 3; do
    began=${EPOCHREALTIME/[.,]/}
    "$wine" "$@" >"$out" 2>"$err" &
    pid=$!
    wait "$pid"
    status=$?
    pid=
    elapsed_ms=$(( (${EPOCHREALTIME/[.,]/} - began) / 1000 ))
    if [ "$status" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ] || [ "$elapsed_ms" -ge "$lost_below_ms" ] ||
        [ "$attempt" -eq 3 ]; then
        exit "$status"
    fi
    echo "wine-run: Wine lost $1 before it started (exit $status after $elapsed_ms ms, no output); starting it again" >&2
    [ -n "${TARVINEL_WINE_RESTARTS:-}" ] && echo "$* (exit $status, $elapsed_ms ms)" >>"$TARVINEL_WINE_RESTARTS"
done
