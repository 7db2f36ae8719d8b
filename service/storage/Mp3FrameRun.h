#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// MPEG audio layer III frames back to back, as the encoder makes them: every frame whole and of one
// sample rate. nullopt for anything else, a stray byte or a cut-off frame included.
struct Mp3FrameRun {
    size_t frames = 0;
    int sampleRate = 0;
    int samplesPerFrame = 0;
};
std::optional<Mp3FrameRun> WalkMp3Frames(std::string_view bytes);
