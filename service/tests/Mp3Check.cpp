/*
 * Checks MP3 bytes in two ways: ReadMpegAudio walks the Layer III frame headers itself to count
 * frames, sample rate and length in seconds, and DecodeMp3 hands the bytes to LAME's decoder and
 * collects the left-channel samples. Both skip a leading ID3v2 tag by the size in its header;
 * ReadMpegAudio also stops before a trailing 128-byte ID3v1 tag. DecodedSamples reduces DecodeMp3
 * to a count.
 */
#include "Mp3Check.h"

#include <lame.h>

#include <algorithm>
#include <vector>

namespace {

unsigned Byte(std::string_view bytes, size_t i) { return static_cast<unsigned char>(bytes[i]); }

}  // namespace

std::optional<MpegAudio> ReadMpegAudio(std::string_view bytes) {
    size_t at = 0;
    if (bytes.size() >= 10 && bytes.substr(0, 3) == "ID3") {
        // The ID3v2 size is four bytes of seven bits each and excludes the 10-byte header; bytes
        // 00 00 02 01 give 2<<7|1 = 257, so frames start at 267. A size past the end leaves the
        // loop unrun and yields nullopt.
        const size_t size = (Byte(bytes, 6) << 21) | (Byte(bytes, 7) << 14) | (Byte(bytes, 8) << 7) | Byte(bytes, 9);
        at = 10 + size;
    }
    size_t end = bytes.size();
    if (end >= at + 128 && bytes.substr(end - 128, 3) == "TAG") end -= 128;

    static constexpr int kBitratesV1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};
    static constexpr int kBitratesV2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160};
    static constexpr int kRatesV1[] = {44100, 48000, 32000};
    MpegAudio audio;
    double samples = 0;
    // Every byte from at to end must belong to a whole frame; any gap, stray byte or short tail
    // rejects the file.
    while (at < end) {
        if (end - at < 4) return std::nullopt;
        const unsigned b1 = Byte(bytes, at + 1), b2 = Byte(bytes, at + 2);
        // A frame starts with eleven set bits: 0xFF, then the top three bits of the next byte.
        if (Byte(bytes, at) != 0xFF || (b1 & 0xE0) != 0xE0) return std::nullopt;
        const unsigned version = (b1 >> 3) & 3;  // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
        const unsigned layer = (b1 >> 1) & 3;    // 1: Layer III
        const unsigned bitrateIndex = b2 >> 4, rateIndex = (b2 >> 2) & 3, padding = (b2 >> 1) & 1;
        // Version 1 and index 3 are reserved values; bitrate index 0 (free format) and 15 are
        // refused as well.
        if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
            return std::nullopt;
        const bool mpeg1 = version == 3;
        const int bitrate = (mpeg1 ? kBitratesV1 : kBitratesV2)[bitrateIndex] * 1000;
        const int rate = kRatesV1[rateIndex] / (mpeg1 ? 1 : version == 2 ? 2 : 4);
        const int frameSamples = mpeg1 ? 1152 : 576;
        // For MPEG-1 at 128 kbps and 44100 Hz: 1152/8 = 144, 144*128000/44100 = 417 after integer
        // division, plus one byte when the padding bit is set.
        const size_t length = static_cast<size_t>(frameSamples / 8 * bitrate / rate + static_cast<int>(padding));
        if (end - at < length) return std::nullopt;  // cut off
        // All frames must share one sample rate, or seconds would not follow from the sample
        // count.
        if (audio.sampleRate != 0 && audio.sampleRate != rate) return std::nullopt;
        audio.sampleRate = rate;
        ++audio.frames;
        samples += frameSamples;
        at += length;
    }
    if (audio.frames == 0) return std::nullopt;
    audio.seconds = samples / audio.sampleRate;
    return audio;
}

std::optional<std::vector<short>> DecodeMp3(std::string_view bytes) {
    // Players skip an ID3v2 tag by its size; LAME's decoder would look for frames inside it.
    if (bytes.size() >= 10 && bytes.substr(0, 3) == "ID3") {
        const size_t size = (Byte(bytes, 6) << 21) | (Byte(bytes, 7) << 14) | (Byte(bytes, 8) << 7) | Byte(bytes, 9);
        // std::min keeps a tag size past the end from reading beyond the bytes; the decoder then
        // gets nothing.
        bytes.remove_prefix(std::min(bytes.size(), 10 + size));
    }
    hip_t decoder = hip_decode_init();
    if (!decoder) return std::nullopt;
    std::vector<unsigned char> input(bytes.begin(), bytes.end());
    // 2304 samples per channel, room for two MPEG-1 frames per call.
    std::vector<short> left(1152 * 2), right(1152 * 2);
    std::vector<short> samples;
    // The first call takes all the input and gives at most one frame; calls with no more input give
    // the frames still buffered, one by one.
    size_t feed = input.size();
    for (;;) {
        // got is the number of samples per channel; a negative value is a decoder error and
        // rejects the whole input.
        const int got = hip_decode1(decoder, input.data(), feed, left.data(), right.data());
        if (got < 0) {
            hip_decode_exit(decoder);
            return std::nullopt;
        }
        // A first call that yields nothing does not stop the loop, since feed is still the full
        // size; only an empty call with no new input ends it.
        if (got == 0 && feed == 0) break;
        samples.insert(samples.end(), left.begin(), left.begin() + got);
        feed = 0;
    }
    hip_decode_exit(decoder);
    return samples;
}

// -1 distinguishes rejected bytes from a stream that decodes to zero samples.
long DecodedSamples(std::string_view bytes) {
    const auto samples = DecodeMp3(bytes);
    return samples ? static_cast<long>(samples->size()) : -1;
}
