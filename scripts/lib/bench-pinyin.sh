# shellcheck shell=bash
# The speech service's Mandarin front end against espeak-ng's synthesis of the same 10,000
# characters, and the loading of its table. Sourced by scripts/bench, which calls bench_pinyin
# after building native-release. Prints
#   ratio pinyin_front_end_vs_synthesis VALUE <= 0.05
#   ratio pinyin_table_load_seconds VALUE <= 0.20
# When it cannot run, it says why on stderr and prints nan, which meets no goal.

bench_pinyin() (
    cd "$(dirname "${BASH_SOURCE[0]}")/../.." || exit 1
    local bench=build/native-release/bench/pinyin_bench
    if [ ! -x "$bench" ]; then
        printf '[bench-pinyin] %s is not built\n' "$bench" >&2
        echo "ratio pinyin_front_end_vs_synthesis nan <= 0.05"
        echo "ratio pinyin_table_load_seconds nan <= 0.20"
        exit 0
    fi
    "$bench" --benchmark_color=false
)
