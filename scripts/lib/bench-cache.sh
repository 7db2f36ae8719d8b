# shellcheck shell=bash
# scripts/bench's lines for the speech service's piece cache: 10,000 characters of distinct
# sentences made on a cold cache, made again, and made again with one sentence near the start edited,
# all through the Release build's service in one run:
#   ratio repeat_vs_first VALUE <= 0.05
#   ratio one_sentence_edit_vs_first VALUE <= 0.10
# When it cannot measure it says why on stderr and prints nan, which meets no goal.
bench_cache() (
  cd "$(dirname "${BASH_SOURCE[0]}")/../.." || exit 1
  local service=build/native-release/service/tarvinel-speechd
  if [ ! -x "$service" ]; then
    printf '[bench-cache] no speech service in the Release build\n' >&2
    echo "ratio repeat_vs_first nan <= 0.05"
    echo "ratio one_sentence_edit_vs_first nan <= 0.10"
    exit 0
  fi
  python3 bench/service/cache_bench.py "$service" build/bench-cache 10000
)
