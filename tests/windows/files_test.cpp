// The file-system seam on Windows: Chinese names in code page 936 must reach the W functions intact
// whatever the ANSI code page, including a character whose second byte is a backslash (0x5C).
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

#include "Child.h"
#include "TempFolder.h"
#include "sys/ProgramPath.h"
#include "sys/Wide.h"
#include "util/Files.h"
#include "platform/Platform.h"

namespace {

// 936 bytes and the UTF-16 of the names used below.
const Text kOutputFolder =
    "\xC9\xFA\xB3\xC9\xD2\xF4\xC6\xB5\xB2\xE2\xCA\xD4\xCE\xC4\xBC\xFE\xBC\xD0";  // 生成音频测试文件夹
// The UTF-16 forms let each test make and check names with the W functions directly, without going
// through the code under test.
const std::wstring kOutputFolderW = L"生成音频测试文件夹";
const Text kBackslashTrail = "\xD5\x5C";  // 誠: its second byte is 0x5C
const std::wstring kBackslashTrailW = L"誠";

// CREATE_NEW fails when the file exists, so true means this call made a new empty file.
bool Touch(const std::wstring& path) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

// False both for a missing path and for a path that is a file.
bool IsDirectory(const std::wstring& path) {
    DWORD a = GetFileAttributesW(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Joins the folder's 936 path and each part with backslashes; for example, In(t, {"a", "b"}) gives
// Path() followed by \a\b.
Text In(const TempFolder& t, std::initializer_list<Text> parts) {
    Text path = t.Path();
    for (const Text& p : parts) path = Concat(path, "\\", p);
    return path;
}

}  // namespace

TEST(FileExists, FindsFilesFoldersAndWildcardMatches) {
    TempFolder t;
    FileSystem& fs = PlatformFileSystem();
    ASSERT_TRUE(CreateDirectoryW((t.Wide() + L"\\" + kOutputFolderW).c_str(), nullptr));
    ASSERT_TRUE(Touch(t.Wide() + L"\\" + kOutputFolderW + L"\\" + kBackslashTrailW + L".mp3"));
    ASSERT_TRUE(Touch(t.Wide() + L"\\a.txt"));

    struct Case {
        Text name;
        bool exists;
    } cases[] = {
        {In(t, {kOutputFolder}), true},
        {In(t, {kOutputFolder, Concat(kBackslashTrail, ".mp3")}), true},
        {In(t, {"a.txt"}), true},
        {In(t, {kOutputFolder, "*.mp3"}), true},
        {In(t, {kOutputFolder, Concat(kBackslashTrail, "*")}), true},
        {In(t, {"?.txt"}), true},
        {In(t, {"*"}), true},
        {In(t, {kOutputFolder, "*.wav"}), false},
        {In(t, {"??.txt"}), false},
        {In(t, {kBackslashTrail}), false},
        {In(t, {"missing", "a.txt"}), false},
        {"", false},
        {Text(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(fs.FileExists(c.name), c.exists) << c.name.Str();
}

TEST(CreateDirectory, CreatesOneLevelUnderTheExactName) {
    TempFolder t;
    FileSystem& fs = PlatformFileSystem();

    // Made first, but listed second below because the listing sorts by UTF-16.
    EXPECT_TRUE(fs.CreateDirectory(In(t, {kBackslashTrail})));
    EXPECT_TRUE(fs.CreateDirectory(In(t, {kOutputFolder})));
    // Nothing else was made (a byte-wise reading of 0x5C as a separator would make other names).
    // Listed in UTF-16 order.
    EXPECT_EQ(t.Listing(), kOutputFolderW + L"|" + kBackslashTrailW);
    // The name ending in 0x5C became one folder, not a folder cut at that byte.
    EXPECT_TRUE(IsDirectory(t.Wide() + L"\\" + kBackslashTrailW));

    // A name with the trail character also works in the middle of a path, as the parent of x.
    EXPECT_TRUE(fs.CreateDirectory(In(t, {kBackslashTrail, "x"})));
    EXPECT_EQ(t.Listing(kBackslashTrailW), L"x");

    EXPECT_FALSE(fs.CreateDirectory(In(t, {kOutputFolder}))) << "exists already";
    // Only the last level is made: a missing parent makes the call fail, and no parent is created.
    EXPECT_FALSE(fs.CreateDirectory(In(t, {"missing", "child"}))) << "two levels";
    EXPECT_FALSE(IsDirectory(t.Wide() + L"\\missing"));
    // | is not allowed in Windows file names, so the create fails.
    EXPECT_FALSE(fs.CreateDirectory(In(t, {"a|b"})));
    EXPECT_FALSE(fs.CreateDirectory(""));
    EXPECT_FALSE(fs.CreateDirectory(Text()));
    // None of the failed calls changed the folder.
    EXPECT_EQ(t.Listing(), kOutputFolderW + L"|" + kBackslashTrailW);
}

TEST(RunDirectory, IsTheFolderOfTheProgram) {
    Text dir = PlatformFileSystem().RunDirectory();
    // Both ways of finding the run directory agree, and with a backslash added the result equals
    // OwnFolder.
    EXPECT_EQ(dir, RunDirectoryFromModulePath(ProgramPath()));
    EXPECT_EQ(ToWide(dir) + L"\\", OwnFolder());
    EXPECT_TRUE(PlatformFileSystem().FileExists(Concat(dir, "\\files_test.exe")));
}

TEST(RunDirectory, IsCutAtTheLastBackslashOfWholeCharacters) {
    struct Case {
        Text modulePath, runDirectory;
    } cases[] = {
        {"C:\\a\\b.exe", "C:\\a"},
        {"C:\\b.exe", "C:"},
        {Concat("C:\\", kBackslashTrail, "\\b.exe"), Concat("C:\\", kBackslashTrail)},
        {Concat("C:\\", kBackslashTrail, ".exe"), "C:"},
        {Concat("C:\\", kOutputFolder, "\\", kBackslashTrail, "\\t.exe"),
         Concat("C:\\", kOutputFolder, "\\", kBackslashTrail)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RunDirectoryFromModulePath(c.modulePath), c.runDirectory) << c.modulePath.Str();
}

namespace {

// Copies the probe to folder and runs "probe rundir" there: the run directory in 936, and whether
// FileExists finds anything in it.
struct RunDirSeen {
    // The first word of the probe's output, which the tests compare with Hex of the expected path.
    std::string hex;
    // Set when the probe's output contains " exists".
    bool exists = false;
};
RunDirSeen RunDirectoryOfProbeIn(const std::wstring& folder) {
    // Named after this process: the same test may run at the same time under the other code page.
    std::wstring copy = folder + L"\\probe-" + std::to_wstring(GetCurrentProcessId()) + L".exe";
    RunDirSeen seen;
    // FALSE lets the copy overwrite a leftover file of the same name. If copying fails, the empty
    // result fails the checks that follow.
    if (!CopyFileW((OwnFolder() + L"probe.exe").c_str(), copy.c_str(), FALSE)) return seen;
    ProbeResult r = RunProbe(L"rundir", copy);
    DeleteFileW(copy.c_str());
    // With no space in the output, npos makes substr take the whole output.
    size_t space = r.output.find(' ');
    seen.hex = r.output.substr(0, space);
    seen.exists = r.output.find(" exists") != std::string::npos;
    return seen;
}

// Upper-case hex of each byte; for example, C: gives 433A. A mismatch then shows the exact bytes.
std::string Hex(const Text& t) {
    std::string out;
    char b[3];
    for (char c : t.View()) {
        std::snprintf(b, sizeof b, "%02X", static_cast<unsigned char>(c));
        out += b;
    }
    return out;
}

}  // namespace

TEST(RunDirectory, OfAProgramInADriveRootIsTheDriveAlone) {
    // The copy lands in the drive root, so the run directory is C: with no trailing backslash.
    RunDirSeen seen = RunDirectoryOfProbeIn(L"C:");
    EXPECT_EQ(seen.hex, Hex("C:"));
    EXPECT_TRUE(seen.exists);
}

TEST(RunDirectory, OfAChineseFolderIsItsCodePage936Name) {
    TempFolder t;
    std::wstring folder = t.Wide() + L"\\" + kBackslashTrailW;
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    RunDirSeen seen = RunDirectoryOfProbeIn(folder);
    EXPECT_EQ(seen.hex, Hex(In(t, {kBackslashTrail})));
    EXPECT_TRUE(seen.exists);
}

TEST(RunDirectory, ThatCodePage936CannotWriteFallsBackToTheShortPath) {
    TempFolder t;
    std::wstring folder = t.Wide() + L"\\한글";  // Hangul: not in code page 936
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    // exact is false when some character had no 936 form, which confirms the name cannot be
    // written in 936.
    ASSERT_FALSE(FromWide(folder).exact);
    RunDirSeen seen = RunDirectoryOfProbeIn(folder);
    wchar_t shortPath[MAX_PATH] = {};
    ASSERT_NE(GetShortPathNameW(folder.c_str(), shortPath, MAX_PATH), 0u);
    Text expected = FromWide(shortPath).text;
    // A ? would mean the short name also lost characters, and the comparison below would then
    // prove nothing.
    EXPECT_EQ(expected.View().find('?'), std::string_view::npos) << "no usable short name: " << expected.Str();
    EXPECT_EQ(seen.hex, Hex(expected));
    EXPECT_TRUE(seen.exists) << "the run directory does not lead back to the folder";
}

TEST(FileOperations, ReadRenameAndRemoveUnderChineseNamesAndFailQuietly) {
    TempFolder t;
    FileSystem& fs = PlatformFileSystem();
    ASSERT_TRUE(CreateDirectoryW((t.Wide() + L"\\" + kOutputFolderW).c_str(), nullptr));
    auto write = [](const Text& name, const std::string& bytes) {
        // WideArg gives the 936 name as the wide string that CreateFileW takes.
        HANDLE h = CreateFileW(WideArg(name).Get(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        const bool ok = h != INVALID_HANDLE_VALUE &&
                        WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        // True only when every byte was written.
        return ok && written == bytes.size();
    };
    const Text partial = In(t, {kOutputFolder, Concat(kBackslashTrail, ".mp3.part")});
    const Text target = In(t, {kOutputFolder, Concat(kBackslashTrail, ".mp3")});
    // The data holds a zero byte, so a reader that stops at the first zero would be caught.
    const std::string audio("ID3\0\xFF\xFB", 6);
    ASSERT_TRUE(write(partial, audio));
    EXPECT_EQ(fs.ReadWholeFile(partial), Bytes::Of(audio));
    EXPECT_TRUE(fs.RenameFile(partial, target));
    EXPECT_FALSE(fs.FileExists(partial));
    EXPECT_EQ(fs.ReadWholeFile(target), Bytes::Of(audio));

    // A move never replaces a file that is there already.
    ASSERT_TRUE(write(partial, "newer"));
    // The rename refuses an existing target, and the target keeps its old bytes.
    EXPECT_FALSE(fs.RenameFile(partial, target));
    EXPECT_EQ(fs.ReadWholeFile(target), Bytes::Of(audio));
    EXPECT_TRUE(fs.RemoveFile(partial));

    // Missing files and empty names: empty results and false, nothing touched.
    EXPECT_FALSE(fs.RemoveFile(partial));
    EXPECT_TRUE(fs.ReadWholeFile(partial).Empty());
    EXPECT_FALSE(fs.RenameFile(partial, In(t, {"moved"})));
    EXPECT_TRUE(fs.ReadWholeFile(Text()).Empty());
    EXPECT_FALSE(fs.RenameFile(Text(), target));
    EXPECT_FALSE(fs.RemoveFile(Text()));
    // Only the moved file remains, so none of the failed calls created anything.
    EXPECT_EQ(t.Listing(kOutputFolderW), kBackslashTrailW + L".mp3");
    ASSERT_TRUE(write(partial, ""));
    // An empty file reads as empty, just like a missing one.
    EXPECT_TRUE(fs.ReadWholeFile(partial).Empty());
}

TEST(FileOperations, AFileOpenedForReadingReadsAtAnyOffsetAndCanBeMovedMeanwhile) {
    TempFolder t;
    FileSystem& fs = PlatformFileSystem();
    ASSERT_TRUE(CreateDirectoryW((t.Wide() + L"\\" + kOutputFolderW).c_str(), nullptr));
    const Text partial = In(t, {kOutputFolder, Concat(kBackslashTrail, ".mp3.part")});
    const Text target = In(t, {kOutputFolder, Concat(kBackslashTrail, ".mp3")});
    std::string bytes(100000, '\0');
    // The value jumps every 256 bytes, so a read from the wrong offset gives different bytes.
    for (size_t i = 0; i < bytes.size(); i++) bytes[i] = static_cast<char>(i * 7 + i / 256);
    HANDLE h = CreateFileW(WideArg(partial).Get(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
    ASSERT_EQ(written, bytes.size());

    std::unique_ptr<ReadableFile> file = fs.OpenForReading(partial);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->Size(), bytes.size());
    // The check moves the file it has just read, and the player keeps reading a file a user may move.
    ASSERT_TRUE(fs.RenameFile(partial, target));
    struct Case {
        uint64_t offset;
        size_t ask, got;
    } cases[] = {{70000, 16, 16}, {0, 4, 4}, {99990, 16, 10}, {100000, 16, 0}, {1ull << 33, 16, 0}};
    for (const Case& c : cases) {
        std::string read(c.ask, '?');
        EXPECT_EQ(file->ReadAt(c.offset, reinterpret_cast<uint8_t*>(read.data()), c.ask), c.got) << c.offset;
        // std::min keeps substr from throwing for offsets past the end. When got is 0, both sides
        // are empty.
        EXPECT_EQ(read.substr(0, c.got), bytes.substr(std::min<size_t>(c.offset, bytes.size()), c.got)) << c.offset;
    }

    // The old name no longer exists after the move.
    EXPECT_FALSE(fs.OpenForReading(partial)) << "moved away";
    EXPECT_FALSE(fs.OpenForReading(In(t, {kOutputFolder}))) << "a folder";
    EXPECT_FALSE(fs.OpenForReading(Text()));
}
