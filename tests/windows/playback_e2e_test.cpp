// What a user saves, played to its end: whole generations through the real internet library, URL
// moniker service and file system against a speech service with its host mapped, then 播放 on the
// saved file. The wave output is a stand-in that plays at once and keeps a checksum of the sound
// (playback/fast_wave_output.cpp), so that hours of speech play in seconds; the codec is the system's.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "sys/Win.h"

#include <psapi.h>

#include "app/Mp3Decoder.h"
#include "app/Mp3Player.h"
#include "app/PlaybackCommands.h"
#include "http/HttpRequest.h"
#include "speech/Generation.h"
#include "sys/Bound.h"
#include "sys/SystemLibrary.h"
#include "util/Files.h"
#include "util/Mp3Frames.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string kFinished = "\xC9\xFA\xB3\xC9\xCD\xEA\xB1\xCF\xA3\xA1\r\n\r\nMorvast ";  // 生成完毕！…

class Controls : public ControlAccess {
  public:
    Text input, message, caption;
    Text InputText() override { return input; }
    Text MessageText() override { return message; }
    void SetMessageText(const Text& t) override { message = t; }
    Text StartCaption() override { return caption; }
    void SetStartCaption(const Text& t) override { caption = t; }
};

HMODULE WINAPI LoadWithFastWaveOutput(LPCWSTR name, HANDLE file, DWORD flags) {
    if (lstrcmpiW(name, L"winmm.dll") == 0) return LoadLibraryW(L"" TARVINEL_FAST_WAVE_OUTPUT);
    return LoadLibraryExW(name, file, flags);
}

// The sound a playback handed to the wave output: its length and FNV-1a checksum.
struct Sound {
    long long bytes = 0;
    unsigned long long sum = 14695981039346656037ull;
    void Add(const uint8_t* p, size_t n) {
        for (size_t i = 0; i < n; i++) sum = (sum ^ p[i]) * 1099511628211ull;
        bytes += static_cast<long long>(n);
    }
};

// Binds the stand-in wave output for the test's length, in place of winmm.dll.
class FastWaveOutput {
  public:
    FastWaveOutput() {
        ReleaseBoundLibraries();
        real_ = SetLoadLibraryExForTesting(LoadWithFastWaveOutput);
    }
    ~FastWaveOutput() {
        StopMp3();
        SetLoadLibraryExForTesting(real_);
        ReleaseBoundLibraries();
    }
    // What the playbacks so far played; null when the stand-in was never bound.
    std::unique_ptr<Sound> Played() const {
        HMODULE module = GetModuleHandleW(L"fastwave.dll");
        auto played = reinterpret_cast<void(WINAPI*)(LONGLONG*, LONGLONG*)>(
            reinterpret_cast<void*>(GetProcAddress(module, "FastWaveOutputPlayed")));
        if (!module || !played) return nullptr;
        LONGLONG bytes = 0, sum = 0;
        played(&bytes, &sum);
        auto sound = std::make_unique<Sound>();
        sound->bytes = bytes;
        sound->sum = static_cast<unsigned long long>(sum);
        return sound;
    }

  private:
    LoadLibraryExFunction real_;
};

// Generates from the text through 开始生成 and plays what it saved through 播放, to the end; the file
// is removed at the end. Fails the test where either step fails.
struct Outcome {
    Text file;
    uint64_t size = 0;
    Mp3Audio audio;
    std::unique_ptr<Sound> played;
    double playCallSeconds = 0;
};

void GenerateAndPlay(const Text& input, std::chrono::seconds playLimit, Outcome& out) {
    Controls controls;
    controls.input = input;
    OnStartClicked(controls);
    ASSERT_NE(controls.message.Str().find(kFinished), std::string::npos)
        << "no completion message: " << controls.message.Str();
    out.file = LastSavedGeneration().file;
    std::unique_ptr<ReadableFile> saved = OpenForReading(out.file);
    ASSERT_TRUE(saved) << out.file.Str();
    out.size = saved->Size();
    ASSERT_TRUE(WalkMp3File(*saved, &out.audio));
    saved.reset();

    FastWaveOutput device;
    const auto start = Clock::now();
    OnPlayClicked(controls);
    out.playCallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    ASSERT_TRUE(Mp3Playing()) << "播放 played nothing";
    for (const auto end = Clock::now() + playLimit; Mp3Playing() && Clock::now() < end;) Sleep(20);
    ASSERT_FALSE(Mp3Playing()) << "still playing after " << playLimit.count() << " s";
    StopMp3();
    out.played = device.Played();
    ASSERT_TRUE(out.played) << "the stand-in wave output was never bound";
}

struct RemoveAtEnd {
    const Outcome& outcome;
    ~RemoveAtEnd() {
        if (!outcome.file.Empty()) RemoveFile(outcome.file);
    }
};

size_t PeakWorkingSet() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    return GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters) ? counters.PeakWorkingSetSize : 0;
}

constexpr double kMiB = 1024.0 * 1024.0;

// A long text's speech, saved and played: the device gets exactly the sound the saved file holds.
TEST(SavedAndPlayed, ALongTextToItsEnd) {
    // 300 sentences of 10 characters: about 3,000 characters, a quarter hour of speech.
    const std::string sentence =
        "\xBD\xF1\xCC\xEC\xCC\xEC\xC6\xF8\xBA\xDC\xBA\xC3\xA3\xAC"  // 今天天气很好，
        "\xCE\xD2\xC3\xC7\xD7\xDF\xB0\xC9\xA1\xA3";                 // 我们走吧。
    std::string text;
    for (int i = 0; i < 300; i++) text += sentence;
    Outcome outcome;
    RemoveAtEnd remove{outcome};
    GenerateAndPlay(Text::Of(text), std::chrono::seconds(240), outcome);
    if (HasFatalFailure()) return;

    Sound expected;
    auto decoder = Mp3Decoder::Open(OpenForReading(outcome.file));
    ASSERT_TRUE(decoder);
    std::vector<uint8_t> chunk(64 * 1024);
    for (size_t n; (n = decoder->Read(chunk.data(), chunk.size())) > 0;) expected.Add(chunk.data(), n);
    const double seconds = static_cast<double>(expected.bytes) / decoder->PcmFormat().nAvgBytesPerSec;
    std::printf("long text: %.0f s of speech in %.1f MiB\n", seconds, static_cast<double>(outcome.size) / kMiB);
    EXPECT_GT(seconds, 600.0) << "not the long speech asked for";
    EXPECT_EQ(outcome.played->bytes, expected.bytes) << "the playback did not reach the end";
    EXPECT_EQ(outcome.played->sum, expected.sum) << "the device got other sound than the file holds";
}

// More than 200 MiB of audio (about three hours at 160 kbit/s; ten at the service's 48) is saved
// and played to its end by the 32-bit program in memory that does not grow with the file.
TEST(SavedAndPlayed, AFileOfMoreThan200MiBInMemoryThatDoesNotGrowWithIt) {
    constexpr double kPeakBoundMiB = 96;
    Text headers, responseHeaders;
    const std::string served =
        HttpRequestText(TARVINEL_SPEECH_HOST "/audio/large.json", Text(), Text(), headers, Text(), responseHeaders)
            .Str();
    unsigned long long servedBytes = 0, servedFrames = 0;
    ASSERT_EQ(std::sscanf(served.c_str(), "{\"bytes\": %llu, \"frames\": %llu}", &servedBytes, &servedFrames), 2)
        << "the service did not say what it serves: " << served;
    ASSERT_GT(servedBytes, 200ull * 1024 * 1024);
    const double before = static_cast<double>(PeakWorkingSet()) / kMiB;

    Outcome outcome;
    RemoveAtEnd remove{outcome};
    GenerateAndPlay("\xC4\xE3\xBA\xC3", std::chrono::seconds(480), outcome);  // 你好
    if (HasFatalFailure()) return;
    EXPECT_EQ(outcome.size, servedBytes) << "the saved file is not what was served";
    EXPECT_EQ(outcome.audio.frames, servedFrames);

    // The codec hands back every frame's samples, and nothing else.
    const Mp3FrameHeader& f = outcome.audio.first;
    const long long whole = static_cast<long long>(servedFrames) * f.samplesPerFrame * f.channels * 2;
    EXPECT_EQ(outcome.played->bytes, whole) << "the playback did not reach the end";

    const double peak = static_cast<double>(PeakWorkingSet()) / kMiB;
    std::printf(
        "%.1f MiB saved and played; peak working set %.1f MiB (%.1f MiB before), bound %.0f MiB; "
        "PlayMp3 took %.2f s to check the file\n",
        static_cast<double>(outcome.size) / kMiB, peak, before, kPeakBoundMiB, outcome.playCallSeconds);
    EXPECT_LT(peak, kPeakBoundMiB);
}

}  // namespace
