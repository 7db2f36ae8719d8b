#pragma once

#include <cstdint>
#include <string>

// The 44-byte header of 16-bit mono PCM WAV sent as it is made, before its length is known: both
// sizes are 0xFFFFFFFF, as streaming WAV writers do and readers read until the end.
std::string StreamedWavHeader(uint32_t sampleRate);
