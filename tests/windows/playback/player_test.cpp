// The MP3 player under Wine, playing to the ALSA file device that ctest gives this program (see
// CMakeLists.txt): the device writes exactly the PCM it is handed, so what was played can be compared
// with what the decoder makes, byte for byte. That device plays faster than real time.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "ProcessCounts.h"
#include "app/Mp3Decoder.h"
#include "app/Mp3Player.h"
#include "app/PlaybackCommands.h"
#include "sys/Bound.h"
#include "sys/SystemLibrary.h"
#include "sys/Win.h"
#include "util/Mp3Frames.h"
#include "windows/TempFolder.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::wstring kData = L"" TARVINEL_TEST_DATA;
const std::wstring kCapture = L"" TARVINEL_AUDIO_CAPTURE;

std::vector<uint8_t> ReadBytes(const std::wstring& name) {
    std::vector<uint8_t> data;
    HANDLE h = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return data;
    LARGE_INTEGER size{};
    GetFileSizeEx(h, &size);
    data.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    if (!data.empty()) ReadFile(h, data.data(), static_cast<DWORD>(data.size()), &read, nullptr);
    data.resize(read);
    CloseHandle(h);
    return data;
}

void WriteBytes(const std::wstring& name, const std::vector<uint8_t>& data) {
    HANDLE h = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    if (!data.empty()) WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &written, nullptr);
    CloseHandle(h);
    ASSERT_EQ(written, data.size());
}

// The whole PCM of an MP3 file, as the player's decoder makes it.
struct Pcm {
    WAVEFORMATEX format{};
    std::vector<uint8_t> bytes;
    double Seconds() const { return static_cast<double>(bytes.size()) / format.nAvgBytesPerSec; }
};

Pcm Decode(const std::vector<uint8_t>& mp3) {
    Pcm pcm;
    auto decoder = Mp3Decoder::Open(MemoryFile(mp3));
    if (!decoder) return pcm;
    pcm.format = decoder->PcmFormat();
    uint8_t chunk[4096];
    for (size_t n; (n = decoder->Read(chunk, sizeof chunk)) > 0;) pcm.bytes.insert(pcm.bytes.end(), chunk, chunk + n);
    return pcm;
}

// Root mean square of 16-bit samples.
double Loudness(const std::vector<uint8_t>& pcm) {
    double sum = 0;
    size_t n = pcm.size() / 2;
    for (size_t i = 0; i < n; i++) {
        double s = static_cast<int16_t>(pcm[2 * i] | pcm[2 * i + 1] << 8);
        sum += s * s;
    }
    return n ? std::sqrt(sum / n) : 0;
}

// The frames of an MP3 file written n times over: a long speech for the tests that stop one.
std::vector<uint8_t> Repeated(const std::vector<uint8_t>& mp3, int n) {
    std::vector<uint8_t> once(mp3.begin() + static_cast<long>(Id3v2TagSize(mp3.data(), mp3.size())), mp3.end());
    std::vector<uint8_t> out;
    for (int i = 0; i < n; i++) out.insert(out.end(), once.begin(), once.end());
    return out;
}

// The limits of the waits below catch a hang, not a slow machine: on two loaded cores a playback's
// thread has been seen to take well over a second to get going or to end.
bool WaitUntilQuiet(std::chrono::milliseconds limit = 60s) {
    const auto end = Clock::now() + limit;
    while (Mp3Playing()) {
        if (Clock::now() > end) return false;
        Sleep(5);
    }
    return true;
}

// The count of the program's own threads once it has settled at `expected` (or the last count seen):
// a thread that has finished its work still takes a moment to be gone.
int OwnThreadsSettledAt(int expected) {
    int n = OwnThreadCount();
    for (auto end = Clock::now() + 10s; n != expected && Clock::now() < end; n = OwnThreadCount()) Sleep(10);
    return n;
}

long long CaptureSize() {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(kCapture.c_str(), GetFileExInfoStandard, &data)) return -1;
    return static_cast<long long>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

// The device has been given sound: the capture, emptied before the playback began, has grown.
bool WaitUntilHeard(std::chrono::milliseconds limit = 10s) {
    for (const auto end = Clock::now() + limit; CaptureSize() <= 0; Sleep(5)) {
        if (Clock::now() > end) return false;
    }
    return true;
}

// The 16-bit samples that are not silence, in order.
std::vector<uint8_t> Unsilenced(const std::vector<uint8_t>& pcm) {
    std::vector<uint8_t> sound;
    for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
        if (pcm[i] | pcm[i + 1]) sound.insert(sound.end(), {pcm[i], pcm[i + 1]});
    }
    return sound;
}

// Empty when the device got the expected sound; else what differs, to tell a sound cut short from
// one begun late, another file's sound or two devices writing at once. Silence the device added is
// no difference: Wine's ALSA driver writes 10 ms of it ahead of the next sound whenever its buffer
// has run dry, after the last buffer and whenever the player comes late, which on this device, four
// times faster than real time, is a player thread held up for 100 ms on a loaded machine (seen as
// 1,764 bytes, one such lead-in at 44.1 kHz stereo, and multiples of it).
std::string SoundMismatch(const std::vector<uint8_t>& played, const std::vector<uint8_t>& expected) {
    if (played == expected || Unsilenced(played) == Unsilenced(expected)) return "";
    const auto [p, e] = std::mismatch(played.begin(), played.end(), expected.begin(), expected.end());
    std::string what = "played " + std::to_string(played.size()) + " bytes, expected " +
                       std::to_string(expected.size()) + "; the same up to byte " + std::to_string(p - played.begin());
    if (p == played.end()) what += ": the sound was cut short";
    if (e == expected.end()) what += ": more than the file's sound reached the device";
    const auto head = expected.begin() + static_cast<long>(std::min<size_t>(expected.size(), 4096));
    const auto found = std::search(played.begin(), played.end(), expected.begin(), head);
    if (found != played.end() && found != played.begin()) {
        what += "; the sound's start is found at byte " + std::to_string(found - played.begin());
    }
    return what;
}

Text Narrow(const std::wstring& ascii) { return Text::Of(std::string(ascii.begin(), ascii.end())); }

struct Fixture {
    const wchar_t* name;
    DWORD rate;
    WORD channels;
    double speechSeconds;  // the speech the file was made from (make-mp3-fixtures.sh)
};
const Fixture kFixtures[] = {
    {L"speech-22k-mono-id3.mp3", 22050, 1, 3.150},
    {L"speech-44k-stereo.mp3", 44100, 2, 2.167},
};

TEST(Mp3DecoderTest, DecodesToTheLengthOfTheSpeech) {
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(testing::Message() << f.name);
        std::vector<uint8_t> mp3 = ReadBytes(kData + L"/" + f.name);
        ASSERT_FALSE(mp3.empty());
        Pcm pcm = Decode(mp3);
        EXPECT_EQ(pcm.format.wFormatTag, WAVE_FORMAT_PCM);
        EXPECT_EQ(pcm.format.nSamplesPerSec, f.rate);
        EXPECT_EQ(pcm.format.nChannels, f.channels);
        EXPECT_EQ(pcm.format.wBitsPerSample, 16);
        EXPECT_NEAR(pcm.Seconds(), f.speechSeconds, f.speechSeconds * 0.05);
        EXPECT_GT(Loudness(pcm.bytes), 500.0);

        // A second pass starts again from the start and gives the same sound.
        auto decoder = Mp3Decoder::Open(MemoryFile(mp3));
        ASSERT_TRUE(decoder);
        std::vector<uint8_t> first(pcm.bytes.size() + 4096), second(first.size());
        EXPECT_EQ(decoder->Read(first.data(), first.size()), pcm.bytes.size());
        decoder->Rewind();
        EXPECT_EQ(decoder->Read(second.data(), second.size()), pcm.bytes.size());
        EXPECT_EQ(first, second);
    }
}

class PlayerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_GT(waveOutGetNumDevs(), 0u)
            << "no wave output device: run this program through ctest, which gives it one";
        // The first playback makes the system start the threads and handles of its sound
        // machinery, which then stay: the counts are taken after one.
        PlayMp3(1, Narrow(kData + L"/speech-44k-stereo.mp3"));
        ASSERT_TRUE(WaitUntilQuiet());
        StopMp3();
        // GoogleTest starts a thread of its own the first time a test keeps a trace; so that it is
        // not taken for the player's, it is started before the count.
        SCOPED_TRACE("");
        threads_ = OwnThreadCount();
        handles_ = HandleCount();
    }
    void TearDown() override { StopMp3(); }

    std::wstring Temp(const std::wstring& name) const { return temp_.Wide() + L"\\" + name; }

    TempFolder temp_;
    int threads_ = 0;
    int handles_ = 0;
};

TEST_F(PlayerTest, PlaysTheWholeFileToTheDevice) {
    for (const Fixture& f : kFixtures) {
        SCOPED_TRACE(testing::Message() << f.name);
        const std::wstring file = kData + L"/" + f.name;
        Pcm pcm = Decode(ReadBytes(file));
        DeleteFileW(kCapture.c_str());
        PlayMp3(1, Narrow(file));
        ASSERT_TRUE(WaitUntilQuiet());
        std::vector<uint8_t> played = ReadBytes(kCapture);
        EXPECT_NEAR(static_cast<double>(played.size()) / pcm.format.nAvgBytesPerSec, f.speechSeconds,
                    f.speechSeconds * 0.05);
        EXPECT_GT(Loudness(played), 500.0);
        EXPECT_EQ(SoundMismatch(played, pcm.bytes), "");
        EXPECT_EQ(OwnThreadsSettledAt(threads_), threads_) << "the playback's thread ends with the sound";
    }
}

TEST_F(PlayerTest, PlaysTheFileTimesInARow) {
    const std::wstring file = kData + L"/speech-22k-mono-id3.mp3";
    Pcm pcm = Decode(ReadBytes(file));
    DeleteFileW(kCapture.c_str());
    PlayMp3(3, Narrow(file));
    ASSERT_TRUE(WaitUntilQuiet());
    std::vector<uint8_t> thrice;
    for (int i = 0; i < 3; i++) thrice.insert(thrice.end(), pcm.bytes.begin(), pcm.bytes.end());
    EXPECT_EQ(SoundMismatch(ReadBytes(kCapture), thrice), "");

    PlayMp3(0, Narrow(file));
    EXPECT_FALSE(Mp3Playing());
}

TEST_F(PlayerTest, ANewCallOrShutDownStopsThePlaybackAtOnce) {
    const std::wstring longFile = Temp(L"long.mp3");
    std::vector<uint8_t> mp3 = ReadBytes(kData + L"/speech-22k-mono-id3.mp3");
    WriteBytes(longFile, Repeated(mp3, 60));  // three minutes of speech, most of a minute on this device
    const size_t wholeLong = Decode(ReadBytes(longFile)).bytes.size();
    const std::wstring shortFile = kData + L"/speech-44k-stereo.mp3";

    enum class Stop { PlayMissing, PlayAnother, ShutDown };
    for (Stop how : {Stop::PlayMissing, Stop::PlayAnother, Stop::ShutDown}) {
        SCOPED_TRACE(static_cast<int>(how));
        DeleteFileW(kCapture.c_str());
        PlayMp3(1, Narrow(longFile));
        ASSERT_TRUE(Mp3Playing()) << "PlayMp3 returned only once the long speech was over";
        ASSERT_TRUE(WaitUntilHeard()) << "the long speech never reached the device";

        // At once, against waiting for the sound to end: tens of seconds away even on this device.
        const auto start = Clock::now();
        if (how == Stop::PlayMissing) PlayMp3(1, Narrow(Temp(L"missing.mp3")));
        if (how == Stop::PlayAnother) PlayMp3(1, Narrow(shortFile));
        if (how == Stop::ShutDown) StopPlayback();
        EXPECT_LT(Clock::now() - start, 8s);

        if (how == Stop::PlayAnother) {
            // The new file plays from its start on a device opened afresh. Its own thread may have
            // ended already; the stopped one must have.
            EXPECT_LE(OwnThreadCount(), threads_ + 1);
            ASSERT_TRUE(WaitUntilQuiet());
            EXPECT_EQ(SoundMismatch(ReadBytes(kCapture), Decode(ReadBytes(shortFile)).bytes), "");
        } else {
            EXPECT_FALSE(Mp3Playing());
            EXPECT_EQ(OwnThreadsSettledAt(threads_), threads_) << "the stopped playback's thread is gone";
            const size_t played = ReadBytes(kCapture).size();
            EXPECT_GT(played, 0u);
            EXPECT_LT(played, wholeLong / 2) << "the long speech was cut short";
            // Its thread has ended, and the device with it: a look a moment later finds nothing more
            // (a look that comes late only finds it the same way).
            Sleep(200);
            EXPECT_EQ(ReadBytes(kCapture).size(), played) << "nothing more reaches the device";
        }
    }
}

TEST_F(PlayerTest, WhatIsNotAnMp3FilePlaysNothingAndLeavesNoThread) {
    std::vector<uint8_t> mp3 = ReadBytes(kData + L"/speech-22k-mono-id3.mp3");
    const std::wstring longFile = Temp(L"long.mp3");
    WriteBytes(longFile, Repeated(mp3, 20));
    WriteBytes(Temp(L"empty.mp3"), {});
    WriteBytes(Temp(L"truncated.mp3"), std::vector<uint8_t>(mp3.begin(), mp3.end() - 50));
    WriteBytes(Temp(L"text.mp3"), std::vector<uint8_t>(4000, 'a'));
    WriteBytes(
        Temp(L"tag-only.mp3"),
        std::vector<uint8_t>(mp3.begin(), mp3.begin() + static_cast<long>(Id3v2TagSize(mp3.data(), mp3.size()))));
    std::vector<uint8_t> wav = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E'};
    wav.resize(4000, 0);
    WriteBytes(Temp(L"wave.mp3"), wav);

    const Text names[] = {
        Narrow(Temp(L"missing.mp3")), Narrow(Temp(L"empty.mp3")), Narrow(Temp(L"truncated.mp3")),
        Narrow(Temp(L"text.mp3")), Narrow(Temp(L"tag-only.mp3")), Narrow(Temp(L"wave.mp3")), temp_.Path(), Text(),
        Text(""),
        "\xC9\xFA\xB3\xC9\xCD\xEA\xB1\xCF\xA3\xA1\r\n\r\nMorvast www.morvast.example",  // 生成完毕！ and the publisher
                                                                                        // line
        "\x81",  // half a double-byte character
    };
    for (const Text& name : names) {
        SCOPED_TRACE(name.Str());
        DeleteFileW(kCapture.c_str());
        PlayMp3(1, Narrow(longFile));
        ASSERT_TRUE(WaitUntilHeard()) << "the long speech never reached the device";
        PlayMp3(1, name);
        EXPECT_FALSE(Mp3Playing());
        EXPECT_EQ(OwnThreadsSettledAt(threads_), threads_);
        const size_t played = ReadBytes(kCapture).size();
        EXPECT_GT(played, 0u) << "a new device would have emptied the capture";
        Sleep(100);  // as above: nothing more comes, however late the look
        EXPECT_EQ(ReadBytes(kCapture).size(), played);
    }
}

TEST_F(PlayerTest, ARelativeNameIsFoundInTheCurrentDirectory) {
    const std::wstring file = kData + L"/speech-44k-stereo.mp3";
    // 语音.mp3: a Chinese name, reaching the system through the 936 conversion.
    WriteBytes(Temp(L"\u8BED\u97F3.mp3"), ReadBytes(file));
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryW(temp_.Wide().c_str()));
    DeleteFileW(kCapture.c_str());
    PlayMp3(1, "\xD3\xEF\xD2\xF4.mp3");
    bool quiet = WaitUntilQuiet();
    SetCurrentDirectoryW(previous);
    ASSERT_TRUE(quiet);
    EXPECT_EQ(SoundMismatch(ReadBytes(kCapture), Decode(ReadBytes(file)).bytes), "");
}

TEST_F(PlayerTest, RapidRestartsLeakNoHandlesNorThreads) {
    // The count sees handles come and go, or the last check would prove nothing. The system's own
    // threads may open or close one meanwhile.
    std::vector<HANDLE> events(10);
    const int before = HandleCount();
    for (HANDLE& e : events) e = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_NEAR(HandleCount() - before, 10, 2);
    for (HANDLE e : events) CloseHandle(e);
    EXPECT_NEAR(HandleCount(), before, 2);

    const std::wstring longFile = Temp(L"long.mp3");
    WriteBytes(longFile, Repeated(ReadBytes(kData + L"/speech-22k-mono-id3.mp3"), 20));
    const Text name = Narrow(longFile);
    for (int i = 0; i < 2000; i++) {
        // Now and then the playback gets as far as the device before the next call stops it.
        const bool heard = i % 100 == 0;
        if (heard) DeleteFileW(kCapture.c_str());
        PlayMp3(1, name);
        if (heard) {
            ASSERT_TRUE(WaitUntilHeard()) << i;
        }
    }
    EXPECT_TRUE(Mp3Playing());
    EXPECT_EQ(OwnThreadCount(), threads_ + 1);
    StopMp3();
    EXPECT_EQ(OwnThreadsSettledAt(threads_), threads_);
    EXPECT_LE(HandleCount(), handles_ + 2);  // a leak of one a restart would show as thousands
}

// Binds a stand-in wave output beside this program in place of winmm.dll: stuckwave.dll
// (stuck_wave_output.cpp) or fastwave.dll (fast_wave_output.cpp).
const wchar_t* gStandInWaveOutput = L"stuckwave.dll";
HMODULE WINAPI LoadWithStandInWaveOutput(LPCWSTR name, HANDLE file, DWORD flags) {
    if (lstrcmpiW(name, L"winmm.dll") != 0) return LoadLibraryExW(name, file, flags);
    wchar_t self[MAX_PATH];
    std::wstring path(self, GetModuleFileNameW(nullptr, self, MAX_PATH));
    return LoadLibraryW((path.substr(0, path.find_last_of(L"\\/") + 1) + gStandInWaveOutput).c_str());
}

// The stand-in bound for the test's length.
class StandInWaveOutput {
  public:
    explicit StandInWaveOutput(const wchar_t* name) {
        gStandInWaveOutput = name;
        ReleaseBoundLibraries();  // so that the wave output is bound afresh, from the stand-in
        real_ = SetLoadLibraryExForTesting(LoadWithStandInWaveOutput);
    }
    ~StandInWaveOutput() {
        if (letGo && GetModuleHandleW(L"stuckwave.dll")) letGo();
        StopMp3();
        SetLoadLibraryExForTesting(real_);
        ReleaseBoundLibraries();
    }
    StandInWaveOutput(const StandInWaveOutput&) = delete;
    StandInWaveOutput& operator=(const StandInWaveOutput&) = delete;
    void Unbind() {
        SetLoadLibraryExForTesting(real_);
        ReleaseBoundLibraries();
    }
    void(WINAPI* letGo)() = nullptr;

  private:
    LoadLibraryExFunction real_;
};

template <typename Function>
Function Export(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// A device that plays each buffer the moment it gets it is what any device is to a player whose
// thread a loaded machine holds up: every buffer queued is played before the player looks again.
TEST_F(PlayerTest, ADeviceThatPlaysEveryBufferAtOnceGetsTheWholeSound) {
    StandInWaveOutput device(L"fastwave.dll");
    const std::wstring file = kData + L"/speech-22k-mono-id3.mp3";
    const std::vector<uint8_t> once = Decode(ReadBytes(file)).bytes;
    PlayMp3(3, Narrow(file));
    ASSERT_TRUE(WaitUntilQuiet());
    StopMp3();
    const auto played =
        Export<void(WINAPI*)(LONGLONG*, LONGLONG*)>(GetModuleHandleW(L"fastwave.dll"), "FastWaveOutputPlayed");
    ASSERT_TRUE(played) << "the stand-in was never bound";
    LONGLONG bytes = 0, sum = 0;
    played(&bytes, &sum);
    unsigned long long expected = 14695981039346656037ull;  // FNV-1a, as the stand-in sums
    for (int pass = 0; pass < 3; pass++) {
        for (uint8_t b : once) expected = (expected ^ b) * 1099511628211ull;
    }
    EXPECT_EQ(bytes, static_cast<LONGLONG>(3 * once.size())) << "the sound was cut short";
    EXPECT_EQ(static_cast<unsigned long long>(sum), expected) << "the device got other sound than the file holds";
}

TEST_F(PlayerTest, ADeviceThatHangsHoldsUpNeitherTheStopNorTheRelease) {
    StandInWaveOutput restore(L"stuckwave.dll");

    PlayMp3(1, Narrow(kData + L"/speech-44k-stereo.mp3"));
    HMODULE stuck = nullptr;
    for (auto end = Clock::now() + 10s; !(stuck = GetModuleHandleW(L"stuckwave.dll")) && Clock::now() < end;) Sleep(5);
    ASSERT_TRUE(stuck);
    const auto written = Export<LONG(WINAPI*)()>(stuck, "StuckWaveOutputWritten");
    const auto holding = Export<BOOL(WINAPI*)()>(stuck, "StuckWaveOutputHolding");
    restore.letGo = Export<void(WINAPI*)()>(stuck, "StuckWaveOutputLetGo");
    ASSERT_TRUE(written && holding && restore.letGo);
    for (auto end = Clock::now() + 10s; written() == 0 && Clock::now() < end;) Sleep(5);
    ASSERT_GT(written(), 0) << "the playback never reached the device";

    // The device holds the thread in its reset: the stop gives up on it, and shut-down's release
    // leaves the library the thread is in.
    StopMp3();
    EXPECT_TRUE(holding()) << "the stop waited until the device let go";
    EXPECT_FALSE(Mp3Playing());
    ReleaseBoundLibraries();
    ASSERT_EQ(GetModuleHandleW(L"stuckwave.dll"), stuck) << "the library was freed under the thread";

    // Let go, the thread ends by itself and its hold on the library goes with it.
    restore.letGo();
    restore.letGo = nullptr;
    EXPECT_EQ(OwnThreadsSettledAt(threads_), threads_);
    restore.Unbind();
    EXPECT_EQ(GetModuleHandleW(L"stuckwave.dll"), nullptr);
}

}  // namespace
