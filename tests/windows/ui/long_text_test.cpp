// A whole chapter through the window: 10,000 Chinese characters in 编辑框1, 开始生成 clicked, and the
// window answering all the while. Runs against the real speech service with its host mapped; the
// saved MP3 and the text are left in the artifacts folder, where a native check compares the
// audio's length with the speech of the text encoded in one stream. Every probe's answer time is
// left there too (window-answers.txt), for scripts/bench, which holds the window to its speed goal:
// this test catches a freeze only, and only while the answer is read: the download, by design,
// dispatches no window messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "Harness.h"

namespace {

const std::wstring kStart = L"\u5F00\u59CB\u751F\u6210";                                   // 开始生成
const std::wstring kGenerating = L"\u751F\u6210\u4E2D...";                                 // 生成中...
const std::wstring kFinished = L"\u751F\u6210\u5B8C\u6BD5\uFF01";                          // 生成完毕！
const std::wstring kFolder = L"\\\u751F\u6210\u97F3\u9891\u6D4B\u8BD5\u6587\u4EF6\u5939";  // \生成音频测试文件夹
// 今天天气很好，我们一起去公园散步吧。小明说他要带上自己的风筝！ (31 characters)
const std::wstring kSentences =
    L"\u4ECA\u5929\u5929\u6C14\u5F88\u597D\uFF0C\u6211\u4EEC\u4E00\u8D77\u53BB\u516C\u56ED\u6563\u6B65\u5427\u3002"
    L"\u5C0F\u660E\u8BF4\u4ED6\u8981\u5E26\u4E0A\u81EA\u5DF1\u7684\u98CE\u7B5D\uFF01";
constexpr size_t kCharacters = 10000;
constexpr DWORD kProbeEvery = 100;  // ms
// What a user calls a frozen window while the answer is read. A read that waits for the whole answer
// leaves the window without an answer for the whole synthesis: 5 s for this text on a quiet machine,
// 17 s and more on two shared cores at a load of 25, where ten runs delayed an answer by 1.9 s once
// and by 0.7 s at most otherwise.
constexpr DWORD kFrozen = 3000;  // ms

std::wstring LongText() {
    std::wstring text;
    while (text.size() < kCharacters) text += kSentences;
    text.resize(kCharacters);
    return text;
}

std::string Utf8(const std::wstring& text) {
    const int n =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

// Where the generation was, read from the output folder: the answer being read (no folder yet), the
// download under way (the folder made, nothing in it: the URL moniker service writes the partial
// file only once it has the whole body), the partial file being checked, or the audio saved.
std::string StageOf(const std::wstring& folder) {
    std::string stage = GetFileAttributesW(folder.c_str()) == INVALID_FILE_ATTRIBUTES ? "answer" : "download";
    for (const std::wstring& name : FilesIn(folder)) {
        const auto endsWith = [&](const wchar_t* end) {
            const size_t n = wcslen(end);
            return name.size() > n && name.compare(name.size() - n, n, end) == 0;
        };
        if (endsWith(L".part")) stage = "check";
        if (endsWith(L".mp3")) stage = "saved";
    }
    return stage;
}

struct ProbeAnswer {
    DWORD sinceClick;  // ms
    DWORD took;        // ms
    std::string sent, answered;
};

// The answers that came while the answer was read: the download dispatches no window messages, so
// the window answers none while it runs, and those that wait for it come once it is over.
bool WhileReading(const ProbeAnswer& a) { return a.answered == "answer"; }

const ProbeAnswer* Slowest(const std::vector<ProbeAnswer>& answers, bool whileReading) {
    const ProbeAnswer* slowest = nullptr;
    for (const ProbeAnswer& a : answers) {
        if (WhileReading(a) == whileReading && (!slowest || a.took > slowest->took)) slowest = &a;
    }
    return slowest;
}

bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    const BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
    return ok && written == bytes.size();
}

TEST(LongText, TenThousandCharactersAreGeneratedWithTheWindowAnsweringThroughout) {
    App app;
    ASSERT_TRUE(app.Started());
    const std::wstring text = LongText();
    ASSERT_TRUE(WriteFileBytes(ArtifactPath(L"long-text.txt"), Utf8(text)));

    // The bulk is put in at once, the last sentence typed as a user types it.
    const size_t typed = 12;
    SetWindowTextRemote(app.Control(kEdit1), text.substr(0, text.size() - typed));
    ClickCentre(app.Control(kEdit1));
    Key(VK_END, false, true);
    TypeText(text.substr(text.size() - typed));
    app.Settle();
    ASSERT_EQ(WindowText(app.Control(kEdit1)), text) << "the text did not arrive whole in the box";

    ClickCentre(app.Control(kButton1));
    // While the generation runs, a probe every 100 ms: a message to the window and a read of the
    // button's caption, both answered by the window's thread. A freeze shows in the one that meets it.
    const std::wstring folder = app.RunFolder() + kFolder;
    std::vector<ProbeAnswer> answers;
    int unanswered = 0;
    bool sawGenerating = false;
    const DWORD began = GetTickCount();
    for (;;) {
        const DWORD sent = GetTickCount();
        const std::string stage = StageOf(folder);
        DWORD_PTR ignored = 0;
        const LRESULT ok = SendMessageTimeoutW(app.Window(), WM_NULL, 0, 0, SMTO_NORMAL, 5000, &ignored);
        if (!ok) unanswered++;
        const std::wstring caption = WindowText(app.Control(kButton1));
        const DWORD took = GetTickCount() - sent;
        answers.push_back({sent - began, took, stage, StageOf(folder)});
        if (caption == kGenerating) sawGenerating = true;
        if (caption == kStart && (sawGenerating || GetTickCount() - began > 5000)) break;
        ASSERT_LT(GetTickCount() - began, 240000u) << "the generation did not end";
        const DWORD spent = GetTickCount() - sent;
        if (spent < kProbeEvery) Sleep(kProbeEvery - spent);
    }
    std::string lines;
    for (const ProbeAnswer& a : answers) {
        lines += std::to_string(a.sinceClick) + " " + std::to_string(a.took) + " " + a.sent + " " + a.answered + "\n";
    }
    EXPECT_TRUE(WriteFileBytes(ArtifactPath(L"window-answers.txt"), lines));
    const ProbeAnswer* reading = Slowest(answers, true);
    const ProbeAnswer* download = Slowest(answers, false);
    ASSERT_NE(reading, nullptr) << "no probe was answered while the answer was read";
    std::printf(
        "generation took %lu s; %zu probes; slowest answer while the answer was read %lu ms (%lu ms after "
        "the click); slowest through the download %lu ms\n",
        (GetTickCount() - began) / 1000, answers.size(), reading->took, reading->sinceClick,
        download ? download->took : 0);
    EXPECT_TRUE(sawGenerating);
    EXPECT_GE(answers.size(), 10u) << "the generation was over too soon to tell";
    EXPECT_EQ(unanswered, 0);
    EXPECT_LT(reading->took, kFrozen) << "the window froze for " << reading->took << " ms while it read the answer, "
                                      << reading->sinceClick << " ms after the click";

    EXPECT_NE(WindowText(app.Control(kEdit2)).find(kFinished), std::wstring::npos);
    const auto saved = FilesIn(folder);
    ASSERT_EQ(saved.size(), 1u);
    const std::wstring mp3 = folder + L"\\" + saved[0];
    EXPECT_GT(ReadFileBytes(mp3).size(), 1000000u);
    ASSERT_TRUE(CopyFileW(mp3.c_str(), ArtifactPath(L"long-text.mp3").c_str(), FALSE));
}

}  // namespace
