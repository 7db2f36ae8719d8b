#!/usr/bin/env bash
# The installed service reads the table installed beside it, wherever the build tree is: a table of
# our own put in the installed place is the one it reads.
#   installed_table_test.sh BUILD_DIR
set -euo pipefail
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$1" --prefix "$prefix" --component speechd >/dev/null
table=$prefix/share/tarvinel-speechd/pinyin-table.txt
[ -x "$prefix/bin/tarvinel-speechd" ] && [ -f "$table" ] || { echo "not installed: $(find "$prefix")"; exit 1; }
read_as() { echo 银行 | "$prefix/bin/tarvinel-speechd" --print-pinyin; }
got=$(cd / && read_as)
[ "$got" = "yin2 hang2" ] || { echo "the installed table read 银行 as '$got'"; exit 1; }
printf 'tarvinel-pinyin 1\n银\t1\tyin2\n行\t1\txing2\n银行\t1\tyin2 xing2\nend 3\n' >"$table"
got=$(cd / && read_as)
[ "$got" = "yin2 xing2" ] || { echo "the table in $table was not the one read: '$got'"; exit 1; }
echo "the installed service reads $table"
