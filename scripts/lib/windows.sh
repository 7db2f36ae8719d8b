# shellcheck shell=bash
# The Windows half of scripts/test: the packages it needs, a Wine prefix of its own, a display, both
# Windows builds and their tests under Wine. Source this file and call windows_test_main; it returns
# non-zero when anything fails and leaves no process behind.
#
# The i686 build is the program users get. Where the kernel runs 32-bit code, 32-bit Wine (wine32:i386)
# is installed and the i686 suite runs in full beside the x86_64 one; where it does not, that is said
# in one line, only the i686 program's static checks run, and the summary names what was skipped. The
# prefix lives in build/wineprefix, is made on first use, and is WoW64 where 32-bit Wine is there.

WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
WINE32_LOADER=/usr/lib/wine/wine

# Sets WINDOWS_I686 to 1 when the i686 program can run here, else to "" after saying why in one line.
# ensure_packages (common.sh) has installed 32-bit Wine wherever the kernel runs 32-bit code.
windows_decide_i686() {
  WINDOWS_I686=
  if ! kernel_runs_32bit; then
    windows_log "NOTICE: this kernel runs no 32-bit code: the i686 suite is skipped, only the x86_64 twin runs"
    WINDOWS_I686_SKIPPED="the i686 Windows suite (this kernel runs no 32-bit code; its static checks ran)"
    return 0
  fi
  if [[ ! -x "$WINE32_LOADER" ]]; then
    windows_log "NOTICE: 32-bit Wine is not installed: the i686 suite is skipped"
    WINDOWS_I686_SKIPPED="the i686 Windows suite (32-bit Wine is not installed)"
    return 1
  fi
  WINDOWS_I686=1
}

windows_log() { printf '[windows] %s\n' "$*" >&2; }

# Runs a step and says how long it took.
windows_step() {
  local name=$1 began=$SECONDS status=0
  shift
  "$@" || status=$?
  windows_log "$name: $((SECONDS - began)) s$( ((status)) && echo ", FAILED ($status)")"
  return "$status"
}

# Xvfb on a display number of its own choosing; sets DISPLAY.
windows_start_display() {
  local fifo; fifo=$(mktemp -u) && mkfifo "$fifo" || return 1
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  WINDOWS_XVFB_PID=$!
  local number
  read -r -t 20 number <"$fifo"
  rm -f "$fifo"
  [[ -n "$number" ]] || { windows_log "Xvfb did not start"; return 1; }
  export DISPLAY=":$number"
}

# A persistent server for the prefix: a Wine program then starts in a fraction of a second, and
# ctest does not wait on helpers that would otherwise hold its output pipe. For the same reason its
# output never goes to a pipe: its errors go to $WINDOWS_SERVER_LOG when that is set, else nowhere.
# A server that was already running (exit code 2) is used and left alone.
windows_start_server() {
  local status=0
  "$WINESERVER" -p >/dev/null 2>>"${WINDOWS_SERVER_LOG:-/dev/null}" || status=$?
  case $status in
    0) WINDOWS_SERVER_STARTED=1 ;;
    2) ;;
    *) windows_log "wineserver did not start"; return 1 ;;
  esac
}

windows_stop_server() {
  "$WINESERVER" -k >/dev/null 2>&1
  "$WINESERVER" -w >/dev/null 2>&1
  unset WINDOWS_SERVER_STARTED
}

# What a prefix was made for: the Wine that made it, and whether 32-bit Wine was there. A later install
# can change either (an upgrade of wine, or wine32:i386 added after the prefix), and the prefix then
# no longer fits: Wine would update it in the middle of the first test, and one made without 32-bit
# Wine has no syswow64 and runs no i686 program.
windows_prefix_kind() {
  printf '%s, 32-bit Wine: %s\n' "$("$WINE" --version 2>/dev/null)" "$([[ -x "$WINE32_LOADER" ]] && echo yes || echo no)"
}

# The prefix: made once, marked complete only at the end so an interrupted setup starts over; made
# again when it no longer fits the installed Wine (windows_prefix_kind).
windows_make_prefix() {
  local ready="$WINEPREFIX/.tarvinel-ready" kind
  kind=$(windows_prefix_kind)
  if [[ -f "$ready" ]]; then
    [[ "$(cat "$ready")" != "$kind" ]] || return 0
    windows_log "the Wine prefix was made for another Wine ($(cat "$ready")): making it again for $kind"
  fi
  windows_log "making the Wine prefix $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  # A server kept running through the setup: reg run while the wineboot server shuts down can fail.
  windows_start_server || return 1
  "$WINE" wineboot -i >/dev/null 2>&1 || return 1
  # Without fonts the title-bar buttons draw as letters.
  cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/" || return 1
  "$WINE" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1 &&
    "$WINE" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f >/dev/null 2>&1 &&
    "$WINE" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 ||
    return 1
  # The settings take effect with the next server. Never wait (-w) on a persistent server: it does not end.
  windows_stop_server
  echo "$kind" >"$ready"
}

# Whether Wine starts programs at the ANSI code page 936 under LANG=zh_CN.UTF-8, as the tests that ask
# for it expect; each Wine loader that runs tests is asked. Wine sets the registry's ACP from the
# locale at each start, and falls back to 1252 where the zh_CN.UTF-8 locale is missing: without this
# check every test at 936 fails, each for the same reason. Says so in one line and fails.
windows_check_code_page() {
  local loader acp
  for loader in "$WINE" ${WINDOWS_I686:+"$WINE32_LOADER"}; do
    acp=$(LANG=zh_CN.UTF-8 "$loader" reg query 'HKLM\System\CurrentControlSet\Control\Nls\CodePage' /v ACP 2>/dev/null |
      tr -d '\r' | awk '$1 == "ACP" { print $3 }')
    if [[ "$acp" != 936 ]]; then
      echo "STOPPED: Wine ($loader) starts at the ANSI code page ${acp:-(none read)}, not 936, under LANG=zh_CN.UTF-8: the zh_CN.UTF-8 locale is missing (locale -a lists $(locale -a 2>/dev/null | tr '\n' ' '); it must be named in /etc/locale.gen and made with locale-gen)" >&2
      return 1
    fi
  done
  windows_log "Wine starts at the ANSI code page 936 under LANG=zh_CN.UTF-8"
}

windows_stop() {
  [[ -n "${WINDOWS_SERVER_STARTED:-}" ]] && windows_stop_server
  if [[ -n "${WINDOWS_XVFB_PID:-}" ]]; then
    kill "$WINDOWS_XVFB_PID" 2>/dev/null
    wait "$WINDOWS_XVFB_PID" 2>/dev/null
    unset WINDOWS_XVFB_PID
  fi
}

# Readies the Windows side for one of scripts/bench's lines, from the top of the tree: the packages,
# the given targets of the win64 tree, the prefix and its server (one already running, from a test
# run, is used as it is). Everything goes to stderr, which also says what failed.
windows_bench_ready() {
  export WINEPREFIX="$PWD/build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  ensure_packages >&2 || { windows_log "packages missing"; return 1; }
  build_preset win64 "$@" >/dev/null 2>&1 || { windows_log "the win64 build failed"; return 1; }
  windows_make_prefix >&2 || { windows_log "no Wine prefix"; return 1; }
  windows_start_server >&2
}

# The Windows trees of $WINDOWS_PRESETS: whole, or with TEST_FILTER (scripts/test -R) only the test
# programs it needs where the sources tell (build_for_tests); the i686 tree compiles its tests for 32
# bits even where none can run. A preset with no matching test is left out of WINDOWS_PRESETS. The
# tests registered by name, among them the end-to-end ones, start the native build's speech service:
# it is built whenever a whole tree is.
windows_build() {
  local preset kept=
  BUILT_WHOLE=
  for preset in $WINDOWS_PRESETS; do
    windows_log "building $preset"
    build_for_tests "$preset"
    case $? in
      0) kept+="$preset " ;;
      2) ;;
      *) return 1 ;;
    esac
  done
  WINDOWS_PRESETS=$kept
  if [[ -n "$BUILT_WHOLE" ]]; then
    windows_log "building the speech service (native)"
    build_preset native tarvinel-speechd || return 1
  fi
}

# One build's suite; appends "NAME: P passed, F failed, T s" to $WINDOWS_SUMMARY.
windows_run_suite() {
  local name=$1 dir=$2 began=$SECONDS status=0
  shift 2
  local passed_before=$PASSED failed_before=$FAILED
  windows_log "running the $name suite ($dir)"
  run_ctest "$dir" "$@" || status=$?
  echo "$name: $((PASSED - passed_before)) passed, $((FAILED - failed_before)) failed, $((SECONDS - began)) s" \
    >>"$WINDOWS_SUMMARY"
  return "$status"
}

# Every test of the builds in $WINDOWS_PRESETS, each once: no second tries. Only a program Wine lost
# before it started is started again (scripts/lib/wine-run.sh), and each such restart is counted. The
# arguments go to ctest (scripts/test -R REGEX passes its filter on).
windows_run_tests() {
  local status=0
  if [[ " $WINDOWS_PRESETS " == *" win64 "* ]]; then
    windows_run_suite "x86_64" build/win64 "$@" || status=1
  fi
  if [[ " $WINDOWS_PRESETS " == *" win32 "* ]]; then
    if [[ -n "$WINDOWS_I686" ]]; then
      windows_run_suite "i686" build/win32 "$@" || status=1
    else
      windows_run_suite "i686 (static checks only)" build/win32 -L static "$@" || status=1
    fi
  fi
  return "$status"
}

# The whole Windows half, for the builds named in $WINDOWS_PRESETS (both by default); the arguments go
# to ctest. Runs in a subshell, so that the display, the server and the environment it sets up go with
# it whatever happens; the pass, fail and skip counts of scripts/test's run_ctest are carried back.
# Returns non-zero on any failure.
windows_test_main() {
  local counts status=0
  counts=$(mktemp)
  WINDOWS_SUMMARY=$(mktemp)
  WINDOWS_PRESETS=${WINDOWS_PRESETS:-win64 win32}
  export TARVINEL_WINE_RESTARTS="$PWD/build/wine-restarts.log"
  # The server says here when it crashes. Every program connected to it then keeps threads waiting
  # for answers that never come: the test that runs at that moment hangs until ctest's timeout.
  export WINDOWS_SERVER_LOG="$PWD/build/wineserver.log"
  mkdir -p build && : >"$TARVINEL_WINE_RESTARTS" && : >"$WINDOWS_SERVER_LOG"
  (
    set -o pipefail
    cd "$(dirname "${BASH_SOURCE[0]}")/../.." || exit 1
    trap windows_stop EXIT
    trap 'exit 130' INT TERM
    start=$SECONDS
    passed_before=${PASSED:-0} failed_before=${FAILED:-0} skipped_before=${SKIPPED:-0}
    export WINEPREFIX="$PWD/build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    # The tests choose the ANSI code page through LANG, which these would override.
    unset LC_ALL LC_CTYPE
    windows_step "packages" ensure_packages || exit 1
    windows_decide_i686
    [[ -n "${WINDOWS_I686_SKIPPED:-}" ]] && echo "skipped: $WINDOWS_I686_SKIPPED" >>"$WINDOWS_SUMMARY"
    windows_step "builds" windows_build || exit 1
    windows_start_display || exit 1
    windows_step "Wine prefix" windows_make_prefix || exit 1
    windows_start_server || exit 1
    "$WINE" cmd /c exit >/dev/null 2>&1
    windows_check_code_page || exit 1
    windows_step "tests" windows_run_tests "$@"
    result=$?
    printf '%s %s %s\n%s' "$((${PASSED:-0} - passed_before))" "$((${FAILED:-0} - failed_before))" \
      "$((${SKIPPED:-0} - skipped_before))" "${SKIPPED_NAMES:-}" >"$counts"
    windows_log "Windows half took $((SECONDS - start)) s"
    exit "$result"
  ) || status=$?
  local passed failed skipped
  if read -r passed failed skipped <"$counts" 2>/dev/null; then
    PASSED=$((${PASSED:-0} + passed))
    FAILED=$((${FAILED:-0} + failed))
    SKIPPED=$((${SKIPPED:-0} + skipped))
    SKIPPED_NAMES=$(sed 1d "$counts")$'\n'
  elif ((status != 0)); then
    FAILED=$((${FAILED:-0} + 1))  # it failed before any test ran
  fi
  rm -f "$counts"
  # Kept for scripts/test's closing summary.
  WINDOWS_SUMMARY_LINES=$(cat "$WINDOWS_SUMMARY")
  rm -f "$WINDOWS_SUMMARY"
  WINDOWS_RESTARTS=$(wc -l <"$TARVINEL_WINE_RESTARTS" 2>/dev/null || echo 0)
  WINDOWS_SERVER_CRASHES=$(grep -c 'wineserver crashed' "$WINDOWS_SERVER_LOG" 2>/dev/null)
  return "$status"
}

# The Windows lines of scripts/test's closing summary: each build's counts, what was skipped, how
# often Wine lost a program before it started (each such start was made again), and any crash of the
# persistent Wine server.
windows_summary() {
  [[ -n "${WINDOWS_SUMMARY_LINES:-}" ]] && printf 'Windows %s\n' "${WINDOWS_SUMMARY_LINES//$'\n'/$'\nWindows '}"
  echo "Wine restarts (a program lost before it started, started again): ${WINDOWS_RESTARTS:-0}"
  if ((${WINDOWS_RESTARTS:-0} > 0)); then sed 's/^/  /' "$TARVINEL_WINE_RESTARTS"; fi
  if ((${WINDOWS_SERVER_CRASHES:-0} > 0)); then
    echo "Wine server crashes: $WINDOWS_SERVER_CRASHES ($WINDOWS_SERVER_LOG); the test running at each one hung until its timeout"
  fi
}
