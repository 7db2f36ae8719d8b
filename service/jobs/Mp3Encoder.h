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
