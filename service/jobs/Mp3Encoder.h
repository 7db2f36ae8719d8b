#pragma once

#include <atomic>
#include <optional>
#include <string>

#include "jobs/Synthesizer.h"

// Constant-bit-rate MPEG audio frames and nothing else (no ID3 or Info tag), so that the file is
// whole audio from its first byte. Each call is a stream of its own: its frames may follow another
// call's frames in one file (no frame leans on an earlier call's bit reservoir). nullopt if the
// encoder refuses the input, or when *cancelled turns true (checked between blocks of samples).
std::optional<std::string> EncodeMp3(const Pcm& pcm, const std::atomic<bool>* cancelled = nullptr);

// LAME's version and the settings above, for keys of kept audio.
std::string EncoderSettings();

// Where decoded audio begins: LAME's encoder delay at these settings (576 samples) and the
// decoder's own (529), as ffmpeg decodes a stream without a gapless-playback tag.
constexpr int kDecodedDelaySamples = 1105;
