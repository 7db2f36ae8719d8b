#!/usr/bin/env bash
# scripts/lib/wine-run.sh with a stand-in for Wine: only a start lost at once, silently and with a
# non-zero code, is made again and counted; every other outcome stands as it came, the first time.
set -u
here=$(cd "$(dirname "$0")" && pwd)
run=$here/../../scripts/lib/wine-run.sh
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0

# The stand-in: each call takes the next line of $dir/script, "EXIT [TEXT] [SLEEP]"; it prints TEXT
# when there is one and ends with EXIT after SLEEP seconds.
cat >"$dir/loader" <<'LOADER'
#!/usr/bin/env bash
n=$(( $(cat "$STANDIN_DIR/calls" 2>/dev/null || echo 0) + 1 ))
echo "$n" >"$STANDIN_DIR/calls"
read -r code text pause < <(sed -n "${n}p" "$STANDIN_DIR/script")
[ -n "${pause:-}" ] && sleep "$pause"
[ -n "${text:-}" ] && [ "$text" != - ] && echo "$text"
exit "$code"
LOADER
chmod +x "$dir/loader"

# case NAME "SCRIPT LINES" WANTED_EXIT WANTED_CALLS WANTED_RESTARTS
case_() {
    local name=$1 script=$2 want_exit=$3 want_calls=$4 want_restarts=$5 status calls restarts
    printf '%s\n' "$script" >"$dir/script"
    rm -f "$dir/calls" "$dir/restarts"
    STANDIN_DIR=$dir TARVINEL_WINE_LOADER=$dir/loader TARVINEL_WINE_RESTARTS=$dir/restarts \
        "$run" program.exe >/dev/null 2>&1
    status=$?
    calls=$(cat "$dir/calls")
    restarts=0
    [ -f "$dir/restarts" ] && restarts=$(wc -l <"$dir/restarts")
    if [ "$status" != "$want_exit" ] || [ "$calls" != "$want_calls" ] || [ "$restarts" != "$want_restarts" ]; then
        echo "FAIL $name: exit $status calls $calls restarts $restarts; wanted $want_exit $want_calls $want_restarts"
        failures=$((failures + 1))
    else
        echo "ok   $name"
    fi
}

case_ "passes"                       "0 ran"                 0 1 0
case_ "fails with output"            "1 failed"              1 1 0
case_ "fails silently but late"      "1 - 0.4"               1 1 0
case_ "lost once, then runs"         $'3\n0 ran'             0 2 1
case_ "lost twice, then fails"       $'3\n3\n1 failed'       1 3 2
case_ "lost every time"              $'3\n3\n3\n0 ran'       3 3 2
case_ "silent success is no loss"    "0"                     0 1 0

# A program that hangs and is ended from outside: killed with the whole tree, as ctest ends a test
# that ran out of time, or signalled, as a timeout command does. What it printed reaches the log.
cat >"$dir/hanging" <<'LOADER'
#!/usr/bin/env bash
echo "[ RUN      ] on stdout"
echo "waiting on stderr" >&2
exec sleep 60
LOADER
chmod +x "$dir/hanging"
for how in killed signalled; do
    (
        if [ "$how" = killed ]; then
            setsid env TARVINEL_WINE_LOADER="$dir/hanging" "$run" program.exe >"$dir/out" 2>"$dir/err" &
            sleep 1
            kill -KILL -- "-$!"
        else
            TARVINEL_WINE_LOADER="$dir/hanging" "$run" program.exe >"$dir/out" 2>"$dir/err" &
            sleep 1
            kill -TERM "$!"
            wait "$!"
            echo "$?" >"$dir/status"
        fi
    )
    if ! grep -q 'RUN.*on stdout' "$dir/out" || ! grep -q 'waiting on stderr' "$dir/err"; then
        echo "FAIL $how: its output was lost (stdout: $(cat "$dir/out"); stderr: $(cat "$dir/err"))"
        failures=$((failures + 1))
    elif [ "$how" = signalled ] && [ "$(cat "$dir/status")" != 143 ]; then
        echo "FAIL $how: exit $(cat "$dir/status"); wanted 143"
        failures=$((failures + 1))
    else
        echo "ok   output of a hanging program, $how"
    fi
done
exit $((failures > 0))
