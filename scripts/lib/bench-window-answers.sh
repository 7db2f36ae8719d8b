# shellcheck shell=bash
# scripts/bench's line for the window's answers while it generates: 10,000 characters through the
# window of each Windows build against the speech service of the native build, its host mapped, with
# a probe every 100 ms (the driver of the long-text UI test, which leaves every answer's time in
# window-answers.txt). Over RUNS runs a build (3 unless TARVINEL_BENCH_WINDOW_RUNS says otherwise),
# the answers that came while the service's answer was read:
#   ratio window_answer_ms_x86_64 SLOWEST <= 250 (99th percentile, mean, probes)
#   ratio window_answer_ms_i686 SLOWEST <= 250 (...)
# and, as a "figure" line with no goal, the longest wait through the download of the audio (about
# 15 MB here), which dispatches no window messages by design: the window answers none while the URL
# moniker service fetches the file and the partial file is checked.
# The i686 line is there where this kernel runs 32-bit code. When a build cannot be measured its
# line says nan, which meets no goal, and stderr says why.
bench_window_answers() (
  set -o pipefail
  cd "$(dirname "${BASH_SOURCE[0]}")/../.." || exit 1
  local runs=${TARVINEL_BENCH_WINDOW_RUNS:-3}
  say() { printf '[bench-window-answers] %s\n' "$*" >&2; }
  nan() { echo "ratio window_answer_ms_$1 nan <= 250"; }
  # shellcheck source=scripts/lib/common.sh
  source scripts/lib/common.sh || { say "no build support in this tree"; nan x86_64; exit 0; }
  # shellcheck source=scripts/lib/windows.sh
  source scripts/lib/windows.sh || { say "no Windows build support in this tree"; nan x86_64; exit 0; }
  trap windows_stop EXIT
  trap 'exit 130' INT TERM
  unset LC_ALL LC_CTYPE
  local targets=(tarvinel ui_probe ui_long_text_driver)
  local builds=(x86_64:win64)
  windows_decide_i686 >&2
  if [[ -n "$WINDOWS_I686" ]]; then
    builds+=(i686:win32)
  else
    say "no i686 line: ${WINDOWS_I686_SKIPPED:-32-bit Wine is missing}"
  fi
  # The speech service alone from the native tree.
  if ! { [[ -f build/native/build.ninja ]] || cmake --preset native >/dev/null; } >&2 ||
    ! cmake --build build/native -j "${JOBS:-2}" --target tarvinel-speechd >&2 ||
    ! windows_start_display >&2 || ! windows_bench_ready "${targets[@]}"; then
    say "not ready to run"
    nan x86_64
    exit 0
  fi
  # Chinese through the fonts the UI tests use.
  "$WINE" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v SimSun /d 'WenQuanYi Micro Hei' /f >/dev/null 2>&1
  local host
  host=$(sed -n 's/^TARVINEL_SPEECH_HOST:[A-Z]*=//p' build/win64/CMakeCache.txt)
  local build arch preset dir run answers
  for build in "${builds[@]}"; do
    arch=${build%%:*} preset=${build#*:}
    if [[ $preset != win64 ]] && ! { cmake --preset "$preset" >/dev/null &&
      cmake --build "build/$preset" -j "${JOBS:-2}" --target "${targets[@]}" >/dev/null; } >&2; then
      say "the $preset build failed"
      nan "$arch"
      continue
    fi
    dir=$PWD/build/bench-window-answers/$arch
    answers=$dir/all-answers.txt
    rm -rf "$dir" && mkdir -p "$dir" && : >"$answers"
    for ((run = 1; run <= runs; run++)); do
      rm -f "$dir/window-answers.txt"
      LANG=zh_CN.UTF-8 tests/windows/run_with_speech_host.sh "$host" "$dir" \
        build/native/service/tarvinel-speechd --listen '{address}' --port 80 --audio-dir "$dir/audio" --cache-mib 0 \
        -- "build/$preset/tests/windows/ui/ui_long_text_driver.exe" "--tarvinel=Z:$PWD/build/$preset/src/app/tarvinel.exe" \
        --acp=936 "--artifacts=Z:$dir" >"$dir/driver-$run.log" 2>&1 ||
        say "$arch run $run: the driver failed (build/bench-window-answers/$arch/driver-$run.log)"
      grep -a 'generation took' "$dir/driver-$run.log" | sed "s/^/[bench-window-answers] $arch run $run: /" >&2
      [[ -f "$dir/window-answers.txt" ]] && tr -d '\r' <"$dir/window-answers.txt" >>"$answers"
    done
    if [[ ! -s $answers ]]; then
      say "$arch: no answers were recorded"
      nan "$arch"
      continue
    fi
    # Lines of "MS_AFTER_CLICK ANSWER_MS STAGE_SENT STAGE_ANSWERED"; the 99th percentile by nearest rank.
    awk '$4 == "answer"' "$answers" | sort -n -k2,2 | awk -v arch="$arch" -v runs="$runs" '
      { took[NR] = $2; sum += $2 }
      END {
        if (NR == 0) { printf "ratio window_answer_ms_%s nan <= 250 (no answer while the answer was read)\n", arch; exit }
        p = int(NR * 0.99); if (p < NR * 0.99) p++
        printf "ratio window_answer_ms_%s %d <= 250 (while the answer was read: 99th percentile %d ms, mean %.0f ms, %d probes in %d runs)\n",
          arch, took[NR], took[p], sum / NR, NR, runs
      }'
    awk -v arch="$arch" '$4 != "answer" && $2 > slowest { slowest = $2 }
      END { printf "figure window_download_wait_ms_%s %d (no goal: the download dispatches no window messages)\n", arch, slowest }' \
      "$answers"
  done
)
