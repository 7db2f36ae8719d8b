# shellcheck shell=bash
# scripts/bench's line for the web layer: 100 short speech requests sent at once to the speech
# service of the Release build, against nginx serving the same 100 from a static file in the same
# run, the ceiling for a web layer on this machine:
#   ratio first_byte_vs_nginx_static VALUE <= 3.0
# with the median and slowest time to the first byte of both. When it cannot measure it says why
# on stderr and prints nan, which meets no goal.
bench_first_byte() (
  cd "$(dirname "${BASH_SOURCE[0]}")/../.." || exit 1
  local service=build/native-release/service/tarvinel-speechd
  local nginx
  nginx=$(command -v nginx || echo /usr/sbin/nginx)
  if [ ! -x "$service" ] || [ ! -x "$nginx" ]; then
    printf '[bench-first-byte] no speech service in the Release build, or no nginx\n' >&2
    echo "ratio first_byte_vs_nginx_static nan <= 3.0"
    exit 0
  fi
  python3 bench/service/first_byte_bench.py "$service" "$nginx" build/bench-first-byte
)
