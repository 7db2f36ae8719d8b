#!/usr/bin/env bash
# The check scripts/test makes before the Windows tests, with the real Wine in a prefix of its own:
# it passes where Wine starts at the ANSI code page 936 under LANG=zh_CN.UTF-8, and where the
# zh_CN.UTF-8 locale is missing (LOCPATH naming an empty folder hides every locale from glibc) it
# fails with one line that says why, instead of letting every test at 936 fail.
set -u
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../scripts/lib/common.sh"
source "$TOP/scripts/lib/windows.sh"
dir=$(mktemp -d)
export WINEPREFIX=$dir/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset LC_ALL LC_CTYPE DISPLAY
trap '"$WINESERVER" -k >/dev/null 2>&1; rm -rf "$dir"' EXIT
WINDOWS_I686=
failures=0

if ! windows_check_code_page 2>"$dir/present.err"; then
    echo "FAIL: the check stopped although the zh_CN.UTF-8 locale is there:"
    cat "$dir/present.err"
    failures=$((failures + 1))
fi

mkdir "$dir/no-locales"
if LOCPATH=$dir/no-locales windows_check_code_page 2>"$dir/missing.err"; then
    echo "FAIL: the check passed without the zh_CN.UTF-8 locale"
    failures=$((failures + 1))
elif [ "$(wc -l <"$dir/missing.err")" -ne 1 ] ||
    ! grep -q '^STOPPED: Wine .* starts at the ANSI code page 1252, not 936, under LANG=zh_CN.UTF-8' "$dir/missing.err"; then
    echo "FAIL: without the locale the check should say so in one line; it printed:"
    cat "$dir/missing.err"
    failures=$((failures + 1))
fi

[ "$failures" -eq 0 ] && echo "the code page check passes with the locale and stops in one line without it"
exit $((failures > 0))
