/*
 * Builds the fixed 44-byte WAV header field by field, every multi-byte field little-endian through
 * Put16 and Put32.
 */
#include "answers/WavHeader.h"

namespace {

void Put16(std::string& out, uint16_t value) {
    out += static_cast<char>(value & 0xff);
    out += static_cast<char>(value >> 8);
}

void Put32(std::string& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xff);
}

}  // namespace

std::string StreamedWavHeader(uint32_t sampleRate) {
    constexpr uint16_t kChannels = 1, kBits = 16;
    constexpr uint32_t kUnknown = 0xFFFFFFFF;
    std::string header = "RIFF";
    Put32(header, kUnknown);
    header += "WAVEfmt ";
    Put32(header, 16);
    Put16(header, 1);  // PCM
    Put16(header, kChannels);
    Put32(header, sampleRate);
    // Byte rate and block align follow from mono 16-bit: at 22050 Hz that is 44100 bytes a second
    // and 2 bytes a sample.
    Put32(header, sampleRate * kChannels * kBits / 8);
    Put16(header, kChannels * kBits / 8);
    Put16(header, kBits);
    header += "data";
    Put32(header, kUnknown);
    return header;
}
