#!/usr/bin/env bash
# Runs a Windows program under Wine: wine-run.sh PROGRAM.exe [ARGS...]; its exit code is the program's.
# /usr/lib/wine/wine64 takes both builds: it hands an i686 program to the 32-bit loader.
#
# Wine now and then loses a program before it runs a line of it: the start ends within a few tens of
# milliseconds, prints nothing and returns non-zero. Such a start, and nothing else, is made again (at
# most twice more). Each restart is told on stderr and added as a line to $TARVINEL_WINE_RESTARTS when
# that is set, so that scripts/test can count them. A program that printed anything, or ran longer,
# has started: whatever it returns stands.
#
# The program writes into files, not into our pipes: whether it printed anything is then known
# exactly when it ends, and Wine's helpers, which inherit its output, never hold ctest's pipe open.
# What it writes is passed on as it comes, so a program that hangs and is killed with this script
# (ctest kills the whole tree, with no chance to clean up) leaves in the log everything it printed.
set -u
# TARVINEL_WINE_LOADER replaces Wine for the test of this script (tests/scripts/wine_run_test.sh).
wine=${TARVINEL_WINE_LOADER:-/usr/lib/wine/wine64}
lost_below_ms=250

out=$(mktemp) err=$(mktemp)
pid= followers=()
trap 'rm -f "$out" "$err"' EXIT
# Each follower copies one file as it grows and ends once the program has ended and all is copied.
# GNU tail looks for the program's end every -s seconds: short, as every test pays it once.
follow() {
    tail -c +1 -f -s 0.005 --pid="$pid" "$out" &
    followers=($!)
    tail -c +1 -f -s 0.005 --pid="$pid" "$err" >&2 &
    followers+=($!)
}
drain() {
    ((${#followers[@]})) && wait "${followers[@]}" 2>/dev/null
    followers=()
}
# A timeout that signals this script (rather than killing the tree) ends the program, within a
# second even if it ignores the signal, and still passes on all it printed.
stop() {
    if [ -n "$pid" ]; then
        kill "$pid" 2>/dev/null
        (sleep 1 && kill -KILL "$pid" 2>/dev/null) &
        wait "$pid"
        kill $! 2>/dev/null
    fi
    drain
    exit 143
}
trap stop TERM INT

for attempt in 1 2 3; do
    began=${EPOCHREALTIME/[.,]/}
    "$wine" "$@" >"$out" 2>"$err" &
    pid=$!
    follow
    wait "$pid"
    status=$?
    pid=
    elapsed_ms=$(( (${EPOCHREALTIME/[.,]/} - began) / 1000 ))
    drain
    if [ "$status" -eq 0 ] || [ -s "$out" ] || [ -s "$err" ] || [ "$elapsed_ms" -ge "$lost_below_ms" ] ||
        [ "$attempt" -eq 3 ]; then
        exit "$status"
    fi
    echo "wine-run: Wine lost $1 before it started (exit $status after $elapsed_ms ms, no output); starting it again" >&2
    [ -n "${TARVINEL_WINE_RESTARTS:-}" ] && echo "$* (exit $status, $elapsed_ms ms)" >>"$TARVINEL_WINE_RESTARTS"
done
