#!/usr/bin/env bash
# The long-text generation through the window against the real speech service, then the native
# check of the saved audio's length against the speech of the same text encoded in one stream.
#   long_text_e2e.sh HOST ARTIFACTS SERVICE LENGTH_CHECK DRIVER [DRIVER ARGUMENTS...]
# ARTIFACTS is a Linux path; the driver gets it as --artifacts=Z:ARTIFACTS. The service keeps no
# pieces: the text repeats two sentences, and from a cache it would be made before the window had
# anything to wait for.
set -uo pipefail
host=$1 artifacts=$2 service=$3 check=$4 driver=$5
shift 5
here=$(dirname "$0")
rm -rf "$artifacts/long-text.mp3" "$artifacts/long-text.txt" "$artifacts/window-answers.txt" "$artifacts/audio"
"$here/../run_with_speech_host.sh" "$host" "$artifacts" \
    "$service" --listen '{address}' --port 80 --audio-dir "$artifacts/audio" --cache-mib 0 \
    -- "$driver" "--artifacts=Z:$artifacts" "$@" || exit 1
"$check" "$artifacts/long-text.mp3" "$artifacts/long-text.txt"
