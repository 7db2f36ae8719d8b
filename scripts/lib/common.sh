# Shared by the scripts: the machine's set-up (packages, locale), building a preset, running ctest.
# Source it; do not run it.

TOP=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
export DEBIAN_FRONTEND=noninteractive
JOBS=${JOBS:-2}

log() { printf '\n== %s\n' "$*"; }

# Whether this kernel runs 32-bit x86 code: a static i386 program of three instructions, which needs
# no 32-bit library (only binutils). Some kernels are built without IA32 emulation, or have it off.
kernel_runs_32bit() {
    local dir status=1
    dir=$(mktemp -d) || return 1
    printf '.globl _start\n_start: movl $1, %%eax\n movl $0, %%ebx\n int $0x80\n' >"$dir/p.s"
    if as --32 "$dir/p.s" -o "$dir/p.o" 2>/dev/null && ld -m elf_i386 "$dir/p.o" -o "$dir/p" 2>/dev/null; then
        "$dir/p" 2>/dev/null && status=0
    fi
    rm -rf "$dir"
    return "$status"
}

package_installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }

# apt-get install of the given packages. No package may start a system service meanwhile: nginx's
# would take port 80 on every address, where scripts/run and the Windows tests put the speech
# service (the tests start nginx themselves); an upgrade would restart it as readily.
apt_install() {
    log "installing $*"
    if [ -z "${TARVINEL_APT_UPDATED:-}" ]; then
        apt-get update -qq || return 1
        export TARVINEL_APT_UPDATED=1
    fi
    local policy=/usr/sbin/policy-rc.d own_policy=
    if [ ! -e "$policy" ]; then
        printf '#!/bin/sh\nexit 101\n' >"$policy" && chmod 755 "$policy" && own_policy=1
    fi
    apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "$@" >/dev/null
    local rc=$?
    [ -n "$own_policy" ] && rm -f "$policy"
    # Nor start at the next boot.
    if command -v systemctl >/dev/null && systemctl is-enabled nginx >/dev/null 2>&1; then
        systemctl disable nginx >/dev/null 2>&1
    fi
    return $rc
}

# Wine takes the ANSI code page 936 from the zh_CN.UTF-8 locale. It is named in /etc/locale.gen:
# an upgrade of libc6 or locales (installing wine32:i386 brings one where the machine's libc6 is
# older) rebuilds the locale archive from that file, and drops any locale it does not name.
# --keep-existing never removes the archive, which Wine programs running beside may be reading.
ensure_chinese_locale() {
    local gen=/etc/locale.gen
    locale -a 2>/dev/null | grep -qx 'zh_CN.utf8' || log "making the zh_CN.UTF-8 locale, named in $gen"
    if ! grep -qE '^[[:space:]]*zh_CN\.UTF-8[[:space:]]+UTF-8' "$gen" 2>/dev/null; then
        if grep -qE '^#[[:space:]]*zh_CN\.UTF-8[[:space:]]+UTF-8' "$gen" 2>/dev/null; then
            sed -i -E 's/^#[[:space:]]*(zh_CN\.UTF-8[[:space:]]+UTF-8)/\1/' "$gen"
        else
            echo 'zh_CN.UTF-8 UTF-8' >>"$gen"
        fi
    fi
    locale-gen --keep-existing >/dev/null 2>&1
    locale -a 2>/dev/null | grep -qx 'zh_CN.utf8' || { echo "the zh_CN.UTF-8 locale could not be made" >&2; return 1; }
}

# Installs whatever of scripts/packages.txt is missing (apt-get update runs only then), and ends, after
# any install, by making the zh_CN.UTF-8 locale again if the install took it away. Quick when
# nothing is missing. Arguments are ignored: every script needs the same machine.
ensure_packages() {
    local debian=() i386=() npm=() words p
    while read -r -a words; do
        [ ${#words[@]} -gt 0 ] && [ "${words[0]:0:1}" != '#' ] || continue
        if [ "${words[0]}" = npm ]; then
            npm+=("${words[1]}")
        elif [[ ${words[0]} == *:i386 ]]; then
            i386+=("${words[0]}")
        else
            debian+=("${words[0]}")
        fi
    done <"$TOP/scripts/packages.txt"

    local missing=() installed=
    for p in "${debian[@]}"; do package_installed "$p" || missing+=("$p"); done
    if [ ${#missing[@]} -gt 0 ]; then
        apt_install "${missing[@]}" || return 1
        installed=1
    fi
    # After the others: the probe needs binutils, which g++ brings.
    missing=()
    for p in "${i386[@]}"; do package_installed "$p" || missing+=("$p"); done
    if [ ${#missing[@]} -gt 0 ] && kernel_runs_32bit; then
        if ! dpkg --print-foreign-architectures | grep -qx i386; then
            dpkg --add-architecture i386 || return 1
            unset TARVINEL_APT_UPDATED
        fi
        apt_install "${missing[@]}" || return 1
        installed=1
    fi
    # node with its npm: the build installs pinyin-pro's reading data with it, and the tests take
    # their npm clients from build/npm. A node from elsewhere brings its own npm, which Debian's npm
    # package conflicts with: it is kept as it is.
    if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
        apt_install nodejs npm || return 1
        installed=1
    fi
    for p in "${npm[@]}"; do
        [ -d "$TOP/build/npm/node_modules/${p%@*}" ] && continue
        log "installing $p (npm)"
        npm install --silent --no-fund --no-audit --prefix "$TOP/build/npm" "$p" || return 1
    done

    if [ -n "$installed" ] || ! locale -a 2>/dev/null | grep -qx 'zh_CN.utf8'; then
        ensure_chinese_locale || return 1
    fi
}

# Configures a preset once.
configure_preset() {
    local preset=$1
    mkdir -p "$TOP/build"
    [ -f "$TOP/build/$preset/build.ninja" ] && return 0
    cmake --preset "$preset" -S "$TOP" >"$TOP/build/$preset.configure.log" 2>&1 ||
        { cat "$TOP/build/$preset.configure.log"; return 1; }
}

# Configures a preset once and builds it: the given targets, or everything.
build_preset() {
    local preset=$1
    shift
    configure_preset "$preset" || return 1
    local targets=()
    [ $# -gt 0 ] && targets=(--target "$@")
    cmake --build "$TOP/build/$preset" -j "$JOBS" "${targets[@]}"
}

# The test programs of a configured tree that hold the tests ctest -R FILTER picks, where the sources
# tell: each alternative of FILTER a plain name (Suite, Suite.Case, a part of one) found in the
# TEST(...) lines of some test sources, whose objects the tree's ninja file names with their targets.
# Prints them, one a line. Returns 2 when the sources tell that no test of this tree matches, and 1
# when they cannot tell, or when FILTER also picks a test registered by name (add_test), whose
# program the sources do not show: the caller then builds the whole tree.
test_programs_for() {
    local tree=$1 filter=$2 alternative word files file targets=() alternatives
    IFS='|' read -r -a alternatives <<<"$filter"
    for alternative in "${alternatives[@]}"; do
        alternative=${alternative#^}
        alternative=${alternative%\$}
        [[ $alternative =~ ^[A-Za-z0-9_]+((\\?\.)[A-Za-z0-9_]+)*$ ]] || return 1
        word=${alternative%%[\\.]*}
        files=$(cd "$TOP" && grep -rlE "^[[:space:]]*TEST(_F|_P)?\(.*$word" tests service/tests 2>/dev/null)
        [ -n "$files" ] || return 1
        for file in $files; do
            while read -r target; do targets+=("$target"); done < <(
                ninja -C "$tree" -t targets all 2>/dev/null |
                    sed -nE "s|^.*CMakeFiles/([^/]+)\.dir/(.*/)?$(basename "$file")\.(o\|obj):.*|\1|p")
        done
    done
    if grep -rhoE '^add_test\(\[=\[[^]]+\]=\]' --include=CTestTestfile.cmake "$tree" |
        sed -E 's/^add_test\(\[=\[(.*)\]=\]$/\1/' | grep -qE -- "$filter"; then
        return 1
    fi
    [ ${#targets[@]} -gt 0 ] || return 2
    printf '%s\n' "${targets[@]}" | sort -u
}

# Builds a preset for its tests: with TEST_FILTER set (scripts/test -R), only the test programs
# that hold the tests it picks and what they need, where test_programs_for can tell; else everything.
# Returns 2, building nothing, when no test of the preset matches; sets BUILT_WHOLE when it built
# everything.
build_for_tests() {
    local preset=$1 programs= listed=1
    if [ -n "${TEST_FILTER:-}" ]; then
        configure_preset "$preset" || return 1
        programs=$(test_programs_for "$TOP/build/$preset" "$TEST_FILTER")
        listed=$?
    fi
    case $listed in
        0) echo "building only the test programs that hold '$TEST_FILTER':" $programs
           build_preset "$preset" $programs ;;
        2) echo "no test of $preset matches '$TEST_FILTER' (by the test sources): nothing built"
           return 2 ;;
        *) BUILT_WHOLE=1
           build_preset "$preset" ;;
    esac
}

# Runs ctest in a build tree and adds its counts to PASSED, FAILED and SKIPPED; a skipped test's name
# goes to SKIPPED_NAMES, which scripts/test prints in its closing summary.
PASSED=0
FAILED=0
SKIPPED=0
SKIPPED_NAMES=
run_ctest() {
    local dir=$1
    shift
    local out rc
    out=$(mktemp)
    ctest --test-dir "$dir" --output-on-failure -j "$JOBS" "$@" 2>&1 | tee "$out"
    rc=${PIPESTATUS[0]}
    local line skipped
    line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$out" | tail -1)
    skipped=$(sed -nE 's/^[[:space:]]*[0-9]+ - (.*) \(Skipped\)$/\1/p' "$out")
    if [ -n "$skipped" ]; then
        SKIPPED=$((SKIPPED + $(wc -l <<<"$skipped")))
        SKIPPED_NAMES+="$(sed "s|^|  $dir: |" <<<"$skipped")"$'\n'
    fi
    if [ -n "$line" ]; then
        local failed total
        failed=$(sed -E 's/.*tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<<"$line")
        total=$(sed -E 's/.*tests passed, ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<<"$line")
        PASSED=$((PASSED + total - failed - $(grep -c . <<<"$skipped")))
        FAILED=$((FAILED + failed))
    elif [ "$rc" -ne 0 ]; then
        FAILED=$((FAILED + 1))
    fi
    rm -f "$out"
    return "$rc"
}
