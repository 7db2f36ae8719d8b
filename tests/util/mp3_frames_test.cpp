/*
 * Checks the MPEG audio frame walker. IsWholeMp3 and WalkMp3File accept data only when it is an
 * optional ID3v2 tag, then layer III frames that chain exactly to the end, then an optional ID3v1
 * tag. Frames are built from four header bytes padded with zeros to the length the header implies.
 * WalkMp3File reads through a ReadableFile, so the tests run it over a memory view and over a file
 * that reads short. They check the audio range, frame count and first header it returns, and that
 * a failed walk leaves that output untouched.
 */
#include "util/Mp3Frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// A layer III frame of the given header bytes, filled to its length.
std::string Frame(uint8_t b1, uint8_t b2, uint8_t b3, size_t length) {
    // Only the header is examined; the body is zeros. The length passed must match what the
    // header's bit rate, sample rate and padding bit imply, or the next frame is not found where
    // the chain expects it.
    std::string f(length, '\0');
    f[0] = '\xFF', f[1] = static_cast<char>(b1), f[2] = static_cast<char>(b2), f[3] = static_cast<char>(b3);
    return f;
}

// For MPEG 1 layer III the length is 144 × 128000 / 44100 = 417.96, truncated to 417; the padding
// bit adds one byte.
const std::string kMpeg1 = Frame(0xFB, 0x90, 0x64, 417);        // 128 kbit/s, 44.1 kHz, stereo
const std::string kMpeg1Padded = Frame(0xFB, 0x92, 0x64, 418);  // the same with a padding byte
// MPEG 2 layer III uses 72 × bit rate / sample rate: 72 × 32000 / 16000 = 144.
const std::string kMpeg2Mono = Frame(0xF3, 0x48, 0xC4, 144);    // 32 kbit/s, 16 kHz, mono
// A ten-byte ID3v2 header whose last four bytes give a body size of 5, followed by those 5 bytes,
// so the audio starts at offset 15.
const std::string kId3v2 = std::string("ID3\x04\x00\x00\x00\x00\x00\x05", 10) + "abcde";
// An ID3v1 tag is 128 bytes starting with TAG.
const std::string kId3v1 = "TAG" + std::string(125, ' ');

bool Whole(const std::string& s) { return IsWholeMp3(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

// A sample rate change between frames is refused, and so are a free bit rate (index 0, whose frame
// length cannot be computed), a layer other than III and a tag size that runs past the data.
TEST(Mp3FramesTest, WholeFilesAreRecognised) {
    struct Case {
        const char* name;
        std::string data;
        bool whole;
    } cases[] = {
        {"frames", kMpeg1 + kMpeg1Padded + kMpeg1, true},
        {"MPEG 2 mono", kMpeg2Mono + kMpeg2Mono, true},
        {"ID3v2 first", kId3v2 + kMpeg1, true},
        {"ID3v1 at the end", kMpeg1 + kId3v1, true},
        {"both tags", kId3v2 + kMpeg1 + kId3v1, true},
        {"empty", "", false},
        {"tags only", kId3v2 + kId3v1, false},
        {"last frame cut", kMpeg1 + kMpeg1.substr(0, 400), false},
        {"bytes behind the last frame", kMpeg1 + "xyz", false},
        {"HTML page", "<html><body>404 Not Found</body></html>", false},
        {"sample rate changes", kMpeg1 + kMpeg2Mono, false},
        {"free bit rate", Frame(0xFB, 0x00, 0x64, 417), false},
        {"layer II", Frame(0xFD, 0x90, 0x64, 417), false},
        {"tag size past the end", std::string("ID3\x04\x00\x00\x00\x00\x7F\x7F", 10) + kMpeg1, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Whole(c.data), c.whole) << c.name;
        auto file = MemoryView(reinterpret_cast<const uint8_t*>(c.data.data()), c.data.size());
        // Each case runs both entry points, so the whole-buffer walk and the piece-at-a-time walk
        // must agree.
        EXPECT_EQ(WalkMp3File(*file, nullptr), c.whole) << c.name << ", read a piece at a time";
    }
}

TEST(Mp3FramesTest, HeaderFields) {
    Mp3FrameHeader h;
    // Only the four header bytes are passed; the frame length is computed from them, not measured.
    ASSERT_TRUE(ParseMp3FrameHeader(reinterpret_cast<const uint8_t*>(kMpeg2Mono.data()), 4, h));
    EXPECT_EQ(h.version, 2);
    EXPECT_EQ(h.sampleRate, 16000);
    EXPECT_EQ(h.channels, 1);
    // MPEG 2 layer III frames hold 576 samples, half of MPEG 1's 1152.
    EXPECT_EQ(h.samplesPerFrame, 576);
    EXPECT_EQ(h.frameLength, 144u);
    std::vector<Mp3Frame> frames;
    std::string file = kId3v2 + kMpeg1 + kMpeg1Padded;
    ASSERT_TRUE(WalkMp3Frames(reinterpret_cast<const uint8_t*>(file.data()), file.size(), &frames));
    ASSERT_EQ(frames.size(), 2u);
    // 15 is the ten-byte ID3v2 header plus its five-byte body.
    EXPECT_EQ(frames[0].offset, 15u);
    EXPECT_EQ(frames[1].offset, 15u + 417u);
    EXPECT_EQ(frames[1].header.frameLength, 418u);
}

// A file of which only the first `readable` bytes can be read, whatever its size says: one cut
// short, or on a disk that fails, after its size was asked.
class CutShortFile : public ReadableFile {
  public:
    CutShortFile(std::string data, uint64_t readable) : data_(std::move(data)), readable_(readable) {}
    uint64_t Size() override { return data_.size(); }
    // Reads stop at readable_, returning fewer bytes than asked and then 0, while Size still
    // reports the full length.
    size_t ReadAt(uint64_t offset, uint8_t* dst, size_t n) override {
        if (offset >= readable_) return 0;
        const size_t take = static_cast<size_t>(std::min<uint64_t>(n, readable_ - offset));
        std::copy_n(data_.data() + offset, take, dst);
        return take;
    }

  private:
    std::string data_;
    uint64_t readable_;
};

// Thousands of frames: far more than one piece of the walk, with frames lying across pieces.
std::string ManyFrames(int n) {
    std::string frames;
    // Each frame whose index is a multiple of 3, starting with the first, is the padded 418-byte
    // one, so 3000 frames give 1000 padded and 2000 plain.
    for (int i = 0; i < n; i++) frames += i % 3 ? kMpeg1 : kMpeg1Padded;
    return frames;
}

TEST(Mp3FramesTest, AFileReadAPieceAtATimeGivesWhereItsAudioLies) {
    const std::string file = kId3v2 + ManyFrames(3000) + kId3v1;
    // 2000 × 417 + 1000 × 418 = 1252000 audio bytes.
    const uint64_t audioBytes = 2000 * kMpeg1.size() + 1000 * kMpeg1Padded.size();
    auto whole = MemoryView(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    Mp3Audio audio;
    ASSERT_TRUE(WalkMp3File(*whole, &audio));
    EXPECT_EQ(audio.begin, kId3v2.size());
    EXPECT_EQ(audio.end, kId3v2.size() + audioBytes);
    EXPECT_EQ(audio.frames, 3000u);
    EXPECT_EQ(audio.first.sampleRate, 44100);
    EXPECT_EQ(audio.first.frameLength, 418u);  // the first frame is the padded one
}

TEST(Mp3FramesTest, AFileThatReadsShortOfItsSizeIsNotWhole) {
    const std::string frames = ManyFrames(3000);
    // The reads are cut off at nothing, inside the first header, in the middle, and exactly at the
    // start of the last frame, which is a plain one since 2999 % 3 is 2.
    for (uint64_t readable : {uint64_t{0}, uint64_t{3}, uint64_t{70000}, uint64_t{frames.size() - kMpeg1.size()}}) {
        CutShortFile file(frames, readable);
        Mp3Audio audio;
        // The preset value shows any write made by the failed walk.
        audio.frames = 7;
        EXPECT_FALSE(WalkMp3File(file, &audio)) << readable;
        EXPECT_EQ(audio.frames, 7u) << "a walk that fails leaves the result alone";
    }
    CutShortFile all(frames, frames.size());
    EXPECT_TRUE(WalkMp3File(all, nullptr));
}

}  // namespace
