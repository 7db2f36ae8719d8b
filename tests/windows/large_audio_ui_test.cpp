// Tarvinel itself with more than 200 MiB of audio: a generation through real clicks saves it, 播放
// plays it, and the process's peak working set, read from outside, stays under a bound far below the
// file's size. The sound goes to ALSA's file device, a few times faster than real time: the start of
// the hours of sound is heard here; playback_e2e_test.cpp plays the same file to its end.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ui/Harness.h"

#include <psapi.h>

namespace {

const std::wstring kCapture = L"" TARVINEL_LARGE_AUDIO_CAPTURE;
const std::wstring kFinished = L"\u751F\u6210\u5B8C\u6BD5";                                      // 生成完毕
const std::wstring kOutputFolder = L"\\\u751F\u6210\u97F3\u9891\u6D4B\u8BD5\u6587\u4EF6\u5939";  // \生成音频测试文件夹
constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kPeakBoundMiB = 96;

long long SizeOf(const std::wstring& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return -1;
    return static_cast<long long>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
}

// The process's peak working set in MiB, or -1 when it cannot be read.
double PeakWorkingSet(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, pid);
    if (!process) return -1;
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    const BOOL ok = GetProcessMemoryInfo(process, &counters, sizeof counters);
    CloseHandle(process);
    return ok ? static_cast<double>(counters.PeakWorkingSetSize) / kMiB : -1;
}

TEST(LargeAudio, TarvinelSavesAndPlaysItInMemoryThatDoesNotGrowWithIt) {
    App app;
    ASSERT_TRUE(app.Started()) << "Tarvinel's window did not appear";
    const double atStart = PeakWorkingSet(app.Window());
    ASSERT_GT(atStart, 0) << "the peak working set cannot be read";

    SetWindowTextRemote(app.Control(kEdit1), L"\u4F60\u597D");  // 你好
    ClickCentre(app.Control(kButton1), Then::Go);
    ASSERT_TRUE(
        WaitUntil([&] { return WindowText(app.Control(kEdit2)).find(kFinished) != std::wstring::npos; }, 240000))
        << "no completion message";
    const std::vector<std::wstring> saved = FilesIn(app.RunFolder() + kOutputFolder);
    ASSERT_EQ(saved.size(), 1u);
    const double savedMiB = static_cast<double>(SizeOf(app.RunFolder() + kOutputFolder + L"\\" + saved[0])) / kMiB;
    EXPECT_GT(savedMiB, 200.0);
    const double afterSaving = PeakWorkingSet(app.Window());

    DeleteFileW(kCapture.c_str());
    ClickCentre(app.Control(kButton2));
    // A few MiB of sound: the file has been checked, and the playback is well under way.
    EXPECT_TRUE(WaitUntil([] { return SizeOf(kCapture) > 4 * 1024 * 1024; }, 120000))
        << "播放 played little or nothing";
    const double afterPlaying = PeakWorkingSet(app.Window());

    std::printf(
        "Tarvinel: %.1f MiB saved; peak working set %.1f MiB at start, %.1f after saving, %.1f while "
        "playing; bound %.0f MiB\n",
        savedMiB, atStart, afterSaving, afterPlaying, kPeakBoundMiB);
    EXPECT_LT(afterSaving, kPeakBoundMiB);
    EXPECT_LT(afterPlaying, kPeakBoundMiB);

    app.Foreground();
    Key(VK_F4, false, false, true);
    DWORD code = 12345;
    EXPECT_TRUE(app.WaitExit(20000, code)) << "the process did not end";
    EXPECT_EQ(code, 0u);
}

}  // namespace
