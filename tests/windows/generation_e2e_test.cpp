// A whole generation on Windows: the real internet library, URL moniker service and file system
// against the speech service with its host mapped, the window's values held in memory.
#include <gtest/gtest.h>

#include <string>

#include "sys/Win.h"
#include "speech/Generation.h"
#include "util/Files.h"
#include "util/Mp3Frames.h"

namespace {

const Text kInput = "\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7";  // 你好，世界
const std::string kStart = "\xBF\xAA\xCA\xBC\xC9\xFA\xB3\xC9";   // 开始生成
const std::string kFinished =
    "\xC9\xFA\xB3\xC9\xCD\xEA\xB1\xCF\xA3\xA1\r\n\r\nMorvast www.morvast.example";     // 生成完毕！…
const std::string kFilePrefix = "\\\xC9\xFA\xB3\xC9\xD2\xF4\xC6\xB5\xB2\xE2\xCA\xD4";  // \生成音频测试

// In-memory controls for OnStartClicked: each setter stores into the public field the test reads
// afterwards, and message starts as "unchanged" so a test can tell whether anything was written to
// it at all.
class Controls : public ControlAccess {
  public:
    Text input = kInput, message = "unchanged", caption = Text::Of(kStart);
    Text InputText() override { return input; }
    Text MessageText() override { return message; }
    void SetMessageText(const Text& t) override { message = t; }
    Text StartCaption() override { return caption; }
    void SetStartCaption(const Text& t) override { caption = t; }
};

// Counts the plain files directly in folder, leaving subfolders out, or 0 when the folder cannot
// be searched. The name is turned from code page 936 into UTF-16 in two calls: the first only
// sizes it, and with length -1 that size includes the terminating null. pop_back drops that null
// so the wildcard joins the name itself.
int FilesIn(const Text& folder) {
    WIN32_FIND_DATAW found;
    std::wstring pattern;
    int n = MultiByteToWideChar(936, 0, folder.CStr(), -1, nullptr, 0);
    pattern.resize(static_cast<size_t>(n));
    MultiByteToWideChar(936, 0, folder.CStr(), -1, pattern.data(), n);
    pattern.pop_back();
    pattern += L"\\*.*";
    HANDLE h = FindFirstFileW(pattern.c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return 0;
    int count = 0;
    do {
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) count++;
    } while (FindNextFileW(h, &found));
    FindClose(h);
    return count;
}

bool EndsWith(const std::string& s, const std::string& tail) {
    // The size check comes first, so the start offset given to compare can never wrap below zero.
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(Served, ChineseTextBecomesAWholeMp3UnderItsTimeName) {
    // Counted before the click, so the later check can demand exactly one new file.
    int before = FilesIn(OutputFolder());
    Controls controls;
    OnStartClicked(controls);
    ASSERT_TRUE(EndsWith(controls.message.Str(), kFinished)) << controls.message.Str();
    EXPECT_EQ(controls.caption.Str(), kStart);

    const Text file = LastSavedGeneration().file;
    // A partial download left next to the finished file would make the count before + 2.
    EXPECT_EQ(FilesIn(OutputFolder()), before + 1);  // and no partial file beside it
    std::string expectedStart = OutputFolder().Str() + kFilePrefix;
    // rfind with start position 0 only tests for a match at the very beginning, so this is a
    // prefix check.
    EXPECT_EQ(file.Str().rfind(expectedStart, 0), 0u) << file.Str();
    EXPECT_TRUE(EndsWith(file.Str(), ".mp3"));

    Bytes audio = ReadWholeFile(file);
    ASSERT_GT(audio.Length(), 4);
    // The file carries its text: an ID3v2 tag first, the text in UTF-16 (little-endian) inside it.
    const size_t tag = Id3v2TagSize(audio.Data(), static_cast<size_t>(audio.Length()));
    ASSERT_GT(tag, 0u);
    const std::string tagBytes(reinterpret_cast<const char*>(audio.Data()), tag);
    EXPECT_NE(tagBytes.find(std::string("\x60\x4F\x7D\x59\x0C\xFF\x16\x4E\x4C\x75", 10)), std::string::npos)
        << "the tag holds the text";
    Mp3FrameHeader first;
    EXPECT_TRUE(ParseMp3FrameHeader(audio.Data() + tag, static_cast<size_t>(audio.Length()) - tag, first));
    std::vector<Mp3Frame> frames;
    ASSERT_TRUE(WalkMp3Frames(audio.Data(), static_cast<size_t>(audio.Length()), &frames));
    // Assumes every frame has the first frame's samples and rate. For example, 30 frames × 1152
    // samples ÷ 48000 Hz = 0.72 s, which passes the 0.5 s check.
    double seconds = static_cast<double>(frames.size()) * first.samplesPerFrame / first.sampleRate;
    EXPECT_GT(seconds, 0.5);
}

TEST(Served, TwoGenerationsInOneSecondKeepBothFiles) {
    Controls controls;
    OnStartClicked(controls);
    Text first = LastSavedGeneration().file;
    OnStartClicked(controls);
    Text second = LastSavedGeneration().file;
    // Without this, an empty first name next to a real second one would still pass the inequality
    // below.
    ASSERT_FALSE(first.Empty());
    EXPECT_NE(first.Str(), second.Str());
    EXPECT_TRUE(FileExists(first));
    EXPECT_TRUE(FileExists(second));
}

// Run with the service out of reach: OnStartClicked leaves the message alone, restores the
// caption, saves nothing, and still creates the output folder.
TEST(Unreachable, NoFileNoMessageAndTheCaptionIsBack) {
    int before = FilesIn(OutputFolder());
    Controls controls;
    OnStartClicked(controls);
    EXPECT_EQ(controls.message.Str(), "unchanged");
    EXPECT_EQ(controls.caption.Str(), kStart);
    EXPECT_EQ(FilesIn(OutputFolder()), before);
    EXPECT_TRUE(FileExists(OutputFolder()));  // made even though the download failed
}

TEST(SavedAudioFiles, ReadMoveAndDeleteChineseNames) {
    Text folder = OutputFolder();
    CreateDirectory(folder);
    // The character's second byte is the same byte as '\\', so the name breaks if code splits the
    // path byte by byte.
    Text a = Concat(folder, "\\\xD5\x5C-a.part"), b = Concat(folder, "\\\xD5\x5C-b.mp3");  // 誠
    // Clears files left by an earlier run. The results are not checked, because the files may not
    // exist.
    RemoveFile(a);
    RemoveFile(b);
    EXPECT_TRUE(ReadWholeFile(a).Empty());
    EXPECT_FALSE(RenameFile(a, b));
    EXPECT_FALSE(RemoveFile(a));
    std::wstring wa;
    int n = MultiByteToWideChar(936, 0, a.CStr(), -1, nullptr, 0);
    wa.resize(static_cast<size_t>(n));
    MultiByteToWideChar(936, 0, a.CStr(), -1, wa.data(), n);
    wa.pop_back();
    // The file is written with the wide API, apart from the functions under test. CREATE_NEW fails
    // if the file already exists, so this also confirms the removal above worked.
    HANDLE h = CreateFileW(wa.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    // The zero byte inside checks that ReadWholeFile keeps all 5 bytes instead of stopping at a
    // null.
    WriteFile(h, "abc\0d", 5, &written, nullptr);
    CloseHandle(h);
    EXPECT_EQ(ReadWholeFile(a), Bytes::Of(std::string("abc\0d", 5)));
    EXPECT_TRUE(RenameFile(a, b));
    EXPECT_FALSE(FileExists(a));
    EXPECT_EQ(ReadWholeFile(b).Length(), 5);
    // A move never replaces a file that is there.
    h = CreateFileW(wa.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    CloseHandle(h);
    // Fails because b already exists, and b keeps its 5 bytes.
    EXPECT_FALSE(RenameFile(a, b));
    EXPECT_EQ(ReadWholeFile(b).Length(), 5);
    EXPECT_TRUE(RemoveFile(a));
    EXPECT_TRUE(RemoveFile(b));
}

}  // namespace
