#include "util/Mp3Frames.h"

#include <algorithm>

namespace {

// Kbit/s by bit-rate index, layer III: MPEG 1, then MPEG 2 and 2.5.
constexpr int kBitrates[2][16] = {
    {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0},
    {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
};
constexpr int kSampleRates[3] = {44100, 48000, 32000};

// A file read forward through a window of fixed size: the walk looks at four bytes a frame, and
// a frame seldom lies across two windows.
class ForwardReader {
  public:
    explicit ForwardReader(ReadableFile& file) : file_(file) {}
    // The n bytes (at most a window's) at offset, or null when the file does not hold them all.
    const uint8_t* At(uint64_t offset, size_t n) {
        if (offset < start_ || offset + n > start_ + filled_) {
            start_ = offset;
            filled_ = file_.ReadAt(offset, window_.data(), window_.size());
            if (n > filled_) return nullptr;
        }
        return window_.data() + (offset - start_);
    }

  private:
    static constexpr size_t kWindow = 64 * 1024;
    ReadableFile& file_;
    std::vector<uint8_t> window_ = std::vector<uint8_t>(kWindow);
    uint64_t start_ = 0;
    size_t filled_ = 0;
};

// Calls onFrame(offset, header) for each frame, in order, and says whether the file is whole MP3
// audio. The frames seen before a fault are handed on all the same.
template <typename OnFrame>
bool Walk(ReadableFile& file, OnFrame onFrame) {
    const uint64_t size = file.Size();
    ForwardReader reader(file);
    uint64_t end = size;
    if (size >= 128) {
        const uint8_t* tag = reader.At(size - 128, 3);
        if (!tag) return false;
        if (tag[0] == 'T' && tag[1] == 'A' && tag[2] == 'G') end -= 128;
    }
    uint64_t pos = 0;
    if (const uint8_t* head = reader.At(0, static_cast<size_t>(std::min<uint64_t>(size, 10)))) {
        pos = Id3v2TagSize(head, static_cast<size_t>(std::min<uint64_t>(size, 10)));
    }
    if (pos > end) return false;
    Mp3FrameHeader first;
    uint64_t count = 0;
    while (pos < end) {
        Mp3FrameHeader h;
        const size_t available = static_cast<size_t>(std::min<uint64_t>(end - pos, 4));
        const uint8_t* p = reader.At(pos, available);
        if (!p || !ParseMp3FrameHeader(p, available, h) || h.frameLength > end - pos) return false;
        if (count > 0 &&
            (h.version != first.version || h.sampleRate != first.sampleRate || h.channels != first.channels)) {
            return false;
        }
        if (count++ == 0) first = h;
        onFrame(pos, h);
        pos += h.frameLength;
    }
    return count > 0;
}

}  // namespace

bool ParseMp3FrameHeader(const uint8_t* p, size_t available, Mp3FrameHeader& h) {
    if (available < 4 || p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) return false;
    int versionBits = (p[1] >> 3) & 3;  // 0: 2.5, 1: reserved, 2: 2, 3: 1
    int layerBits = (p[1] >> 1) & 3;    // 1: layer III
    int bitrateIndex = p[2] >> 4;
    int rateIndex = (p[2] >> 2) & 3;
    if (versionBits == 1 || layerBits != 1 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) return false;
    h.version = versionBits == 3 ? 1 : (versionBits == 2 ? 2 : 25);
    bool mpeg1 = h.version == 1;
    h.bitrateKbps = kBitrates[mpeg1 ? 0 : 1][bitrateIndex];
    h.sampleRate = kSampleRates[rateIndex] / (mpeg1 ? 1 : (h.version == 2 ? 2 : 4));
    h.padding = (p[2] >> 1) & 1;
    h.channels = (p[3] >> 6) == 3 ? 1 : 2;
    h.samplesPerFrame = mpeg1 ? 1152 : 576;
    h.frameLength = static_cast<size_t>((mpeg1 ? 144 : 72) * h.bitrateKbps * 1000 / h.sampleRate) + (h.padding ? 1 : 0);
    return true;
}

size_t Id3v2TagSize(const uint8_t* data, size_t size) {
    if (size < 10 || data[0] != 'I' || data[1] != 'D' || data[2] != '3') return 0;
    if ((data[6] | data[7] | data[8] | data[9]) & 0x80) return 0;  // sizes are seven bits a byte
    size_t body = static_cast<size_t>(data[6]) << 21 | static_cast<size_t>(data[7]) << 14 |
                  static_cast<size_t>(data[8]) << 7 | data[9];
    size_t footer = (data[5] & 0x10) ? 10 : 0;
    return 10 + body + footer;
}

bool WalkMp3Frames(const uint8_t* data, size_t size, std::vector<Mp3Frame>* frames) {
    const std::unique_ptr<ReadableFile> file = MemoryView(data, size);
    return Walk(*file, [frames](uint64_t offset, const Mp3FrameHeader& h) {
        if (frames) frames->push_back({static_cast<size_t>(offset), h});
    });
}

bool WalkMp3File(ReadableFile& file, Mp3Audio* audio) {
    Mp3Audio found;
    const bool whole = Walk(file, [&found](uint64_t offset, const Mp3FrameHeader& h) {
        if (found.frames++ == 0) {
            found.begin = offset;
            found.first = h;
        }
        found.end = offset + h.frameLength;
    });
    if (whole && audio) *audio = found;
    return whole;
}
