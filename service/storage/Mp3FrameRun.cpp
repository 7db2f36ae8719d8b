/*
 * Walks a byte string one frame at a time. It reads each four-byte MPEG layer III header for its
 * sample rate, samples per frame and length, then jumps that many bytes to the next header. The
 * walk fails on any unreadable header, any frame running past the end, or any change of sample
 * rate.
 */
#include "storage/Mp3FrameRun.h"

#include <cstdint>

namespace {

constexpr int kBitrates[2][16] = {
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},  // MPEG 1
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},      // MPEG 2 and 2.5
};
constexpr int kSampleRates[3] = {44100, 48000, 32000};

struct Header {
    int sampleRate = 0;
    int samplesPerFrame = 0;
    size_t length = 0;
};

std::optional<Header> ReadHeader(const uint8_t* p) {
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return std::nullopt;
    const int version = (p[1] >> 3) & 3;  // 0: 2.5, 1: reserved, 2: 2, 3: 1
    const int layer = (p[1] >> 1) & 3;    // 1: layer III
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    // Rejects the reserved version, every layer but III, the free and invalid bitrate indexes and
    // the reserved rate. Every accepted length is at least 24 bytes, so the walk always moves
    // forward.
    if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return std::nullopt;
    const bool mpeg1 = version == 3;
    Header header;
    header.sampleRate = kSampleRates[rateIndex] / (mpeg1 ? 1 : version == 2 ? 2 : 4);
    header.samplesPerFrame = mpeg1 ? 1152 : 576;
    const int bitrate = kBitrates[mpeg1 ? 0 : 1][bitrateIndex] * 1000;
    // Example: MPEG 1 at 128 kbit/s and 44100 Hz with no padding bit gives 144 * 128000 / 44100 =
    // 417 bytes; the padding bit adds one.
    header.length = static_cast<size_t>((mpeg1 ? 144 : 72) * bitrate / header.sampleRate) + ((p[2] >> 1) & 1);
    return header;
}

}  // namespace

std::optional<Mp3FrameRun> WalkMp3Frames(std::string_view bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    Mp3FrameRun run;
    for (size_t at = 0; at < bytes.size();) {
        if (bytes.size() - at < 4) return std::nullopt;
        const auto header = ReadHeader(data + at);
        if (!header || header->length > bytes.size() - at) return std::nullopt;
        if (run.frames > 0 && header->sampleRate != run.sampleRate) return std::nullopt;
        run.sampleRate = header->sampleRate;
        run.samplesPerFrame = header->samplesPerFrame;
        ++run.frames;
        at += header->length;
    }
    if (run.frames == 0) return std::nullopt;
    return run;
}
