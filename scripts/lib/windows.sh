# shellcheck shell=bash
# The Windows half of scripts/test: the packages it needs, a Wine prefix of its own, a display, both
# Windows builds and their tests under Wine. Source this file and call windows_test_main; it returns
# non-zero when anything fails and leaves no process behind.
#
# The i686 build is the program users get. Where the kernel runs 32-bit code, 32-bit Wine (wine32:i386)
# is installed and the i686 suite runs in full beside the x86_64 one; where it does not, that is said
# in one line, only the i686 program's static checks run, and the summary names what was skipped. The
# prefix lives in build/wineprefix, is made on first use, and is WoW64 where 32-bit Wine is there.

WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64 g++-mingw-w64-i686
  wine wine64 fonts-wine
  xvfb xauth x11-apps imagemagick
  locales fonts-wqy-microhei
  cmake ninja-build googletest
  python3
)
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
WINE32_LOADER=/usr/lib/wine/wine

# Whether this kernel runs 32-bit x86 code: a static i386 program of three instructions, which needs
# no 32-bit library. Some kernels are built without IA32 emulation, or have it switched off.
windows_kernel_runs_32bit() {
  local dir status=1
  dir=$(mktemp -d) || return 1
  printf '.globl _start\n_start: movl $1, %%eax\n movl $0, %%ebx\n int $0x80\n' >"$dir/p.s"
  if as --32 "$dir/p.s" -o "$dir/p.o" 2>/dev/null && ld -m elf_i386 "$dir/p.o" -o "$dir/p" 2>/dev/null; then
    "$dir/p" 2>/dev/null && status=0
  fi
  rm -rf "$dir"
  return "$status"
}

# 32-bit Wine, where the kernel runs 32-bit code: the i386 architecture and wine32:i386.
windows_install_wine32() {
  dpkg-query -W -f='${Status}' wine32:i386 2>/dev/null | grep -q 'install ok installed' && return 0
  windows_log "installing wine32:i386 (32-bit Wine, for the i686 program)"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    dpkg --add-architecture i386 || return 1
    unset TARVINEL_APT_UPDATED
  fi
  if [[ -z "${TARVINEL_APT_UPDATED:-}" ]]; then
    apt-get update -qq || return 1
    export TARVINEL_APT_UPDATED=1
  fi
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends wine32:i386 >/dev/null || return 1
}

# Sets WINDOWS_I686 to 1 when the i686 program can run here (installing 32-bit Wine for it), else to ""
# after saying why in one line.
windows_decide_i686() {
  WINDOWS_I686=
  if ! windows_kernel_runs_32bit; then
    windows_log "NOTICE: this kernel runs no 32-bit code: the i686 suite is skipped, only the x86_64 twin runs"
    WINDOWS_I686_SKIPPED="the i686 Windows suite (this kernel runs no 32-bit code; its static checks ran)"
    return 0
  fi
  if ! windows_install_wine32 || [[ ! -x "$WINE32_LOADER" ]]; then
    windows_log "NOTICE: 32-bit Wine could not be installed: the i686 suite is skipped"
    WINDOWS_I686_SKIPPED="the i686 Windows suite (32-bit Wine could not be installed)"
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

# Installs what is missing, and only that; apt-get update runs only when something is.
windows_install_packages() {
  local missing=() p
  for p in "${WINDOWS_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if ((${#missing[@]})) && declare -F ensure_packages >/dev/null; then
    ensure_packages "${missing[@]}" || return 1
  elif ((${#missing[@]})); then
    windows_log "installing ${missing[*]}"
    apt-get update -qq &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null ||
      return 1
  fi
  # Wine takes the ANSI code page 936 from this locale; without it Chinese file names fail.
  if ! locale -a 2>/dev/null | grep -qix 'zh_CN.utf8'; then
    windows_log "generating the zh_CN.UTF-8 locale"
    localedef -i zh_CN -f UTF-8 zh_CN.UTF-8 || return 1
  fi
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

# The prefix: made once, marked complete only at the end so an interrupted setup starts over. One made
# before 32-bit Wine was installed has no syswow64 and runs no i686 program: it is made again.
windows_make_prefix() {
  local ready="$WINEPREFIX/.tarvinel-ready"
  if [[ -f "$ready" ]]; then
    [[ -x "$WINE32_LOADER" && ! -d "$WINEPREFIX/drive_c/windows/syswow64" ]] || return 0
    windows_log "the Wine prefix predates 32-bit Wine: making it again"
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
  touch "$ready"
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
  windows_install_packages >&2 || { windows_log "packages missing"; return 1; }
  { cmake --preset win64 >/dev/null && cmake --build build/win64 -j "${JOBS:-2}" --target "$@" >/dev/null; } >&2 ||
    { windows_log "the win64 build failed"; return 1; }
  windows_make_prefix >&2 || { windows_log "no Wine prefix"; return 1; }
  windows_start_server >&2
}

# Both Windows trees, whole: the i686 one compiles every test for 32 bits even where none can run.
windows_build() {
  local preset
  for preset in win64 win32; do
    windows_log "building $preset"
    if [[ ! -f build/$preset/build.ninja ]]; then
      cmake --preset "$preset" >"build/$preset.configure.log" 2>&1 || { cat "build/$preset.configure.log"; return 1; }
    fi
    cmake --build "build/$preset" -j2 || return 1
  done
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

# Every test of both builds, each once: no second tries. Only a program Wine lost before it started
# is started again (scripts/lib/wine-run.sh), and each such restart is counted.
windows_run_tests() {
  local status=0
  windows_run_suite "x86_64" build/win64 || status=1
  if [[ -n "$WINDOWS_I686" ]]; then
    windows_run_suite "i686" build/win32 || status=1
  else
    windows_run_suite "i686 (static checks only)" build/win32 -L static || status=1
  fi
  return "$status"
}

# The whole Windows half. Runs in a subshell, so that the display, the server and the environment it
# sets up go with it whatever happens; the pass and fail counts of scripts/test's run_ctest are carried
# back. Returns non-zero on any failure.
windows_test_main() {
  local counts status=0
  counts=$(mktemp)
  WINDOWS_SUMMARY=$(mktemp)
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
    passed_before=${PASSED:-0} failed_before=${FAILED:-0}
    export WINEPREFIX="$PWD/build/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
    # The tests choose the ANSI code page through LANG, which these would override.
    unset LC_ALL LC_CTYPE
    windows_step "packages" windows_install_packages || exit 1
    windows_decide_i686
    [[ -n "${WINDOWS_I686_SKIPPED:-}" ]] && echo "skipped: $WINDOWS_I686_SKIPPED" >>"$WINDOWS_SUMMARY"
    windows_step "builds" windows_build || exit 1
    windows_start_display || exit 1
    windows_step "Wine prefix" windows_make_prefix || exit 1
    windows_start_server || exit 1
    "$WINE" cmd /c exit >/dev/null 2>&1
    windows_step "tests" windows_run_tests
    result=$?
    echo "$((${PASSED:-0} - passed_before)) $((${FAILED:-0} - failed_before))" >"$counts"
    windows_log "Windows half took $((SECONDS - start)) s"
    exit "$result"
  ) || status=$?
  local passed failed
  if read -r passed failed <"$counts" 2>/dev/null; then
    PASSED=$((${PASSED:-0} + passed))
    FAILED=$((${FAILED:-0} + failed))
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
