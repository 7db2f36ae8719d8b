# shellcheck shell=bash
# scripts/bench's line for long texts: the speech service of the Release build makes the audio of
# 10,000 characters, against espeak-ng then lame on one thread, timed in the same run:
#   ratio long_text_vs_cli_pipeline VALUE <= 0.50
# with the characters per second of both. When it cannot measure it says why on stderr and prints
# nan, which meets no goal.
bench_long_text() (
  cd "$(dirname "${BASH_SOURCE[0]}")/../.." || exit 1
  local service=build/native-release/service/tarvinel-speechd
  if [ ! -x "$service" ]; then
    printf '[bench-long-text] no speech service in the Release build\n' >&2
    echo "ratio long_text_vs_cli_pipeline nan <= 0.50"
    exit 0
  fi
  python3 bench/service/long_text_bench.py "$service" build/bench-long-text 10000
)
