// Tarvinel started as users start it: from a downloads folder that may hold libraries named like the
// system's, from another working directory, and on a system that cannot create its window.
#include <gtest/gtest.h>

#include <string>

#include "Harness.h"
#include "windows/Child.h"

namespace {

const std::wstring kCapture = L"" TARVINEL_UI_AUDIO_CAPTURE;
const std::wstring kFixture = L"" TARVINEL_UI_MP3_FIXTURE;
const std::wstring kFixtureName = L"speech-22k-mono-id3.mp3";
const std::wstring kPlants = L"" TARVINEL_UI_PLANTS;
const std::wstring kStart = L"\u5F00\u59CB\u751F\u6210";                                   // 开始生成
const std::wstring kFolder = L"\\\u751F\u6210\u97F3\u9891\u6D4B\u8BD5\u6587\u4EF6\u5939";  // \生成音频测试文件夹

std::wstring TempFolder(const std::wstring& name) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = temp + name + L"-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

bool Exists(const std::wstring& path) { return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

bool Heard() { return !ReadFileBytes(kCapture).empty(); }

// Runs a program to its end in folder and returns what it printed.
std::string RunAndRead(const std::wstring& program, const std::wstring& folder) {
    Child child = StartChild(program, L"", folder);
    std::string out = ReadAll(child);
    WaitForExit(child, 10000);
    std::erase(out, '\r');
    return out;
}

struct BoxSearch {
    DWORD processId;
    HWND box = nullptr;
    bool mainWindow = false;
};

BOOL CALLBACK FindBoxOrMainWindow(HWND w, LPARAM p) {
    auto* s = reinterpret_cast<BoxSearch*>(p);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid != s->processId) return TRUE;
    wchar_t name[64] = {};
    GetClassNameW(w, name, 64);
    if (std::wstring(name) == L"#32770" && IsWindowVisible(w)) s->box = w;
    if (std::wstring(name) == L"TarvinelMainWindow") s->mainWindow = true;
    return TRUE;
}

BOOL CALLBACK CollectText(HWND w, LPARAM p) {
    const std::wstring text = WindowText(w);
    if (text.size() > 2) *reinterpret_cast<std::wstring*>(p) += text;
    return TRUE;
}

// Tells Wine to take a program's winmm.dll and msacm32.dll from beside it where there are such, as
// Windows does for libraries that are no KnownDLLs, for the life of this object. Wine reads the
// per-program overrides of the prefix's registry when a program starts.
class PreferPlantedLibraries {
  public:
    explicit PreferPlantedLibraries(const std::wstring& program) : key_(L"Software\\Wine\\AppDefaults\\" + program) {
        HKEY overrides = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, (key_ + L"\\DllOverrides").c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                            nullptr, &overrides, nullptr) != ERROR_SUCCESS) {
            return;
        }
        const wchar_t order[] = L"native,builtin";
        for (const wchar_t* name : {L"winmm", L"msacm32"}) {
            RegSetValueExW(overrides, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(order), sizeof order);
        }
        RegCloseKey(overrides);
    }
    ~PreferPlantedLibraries() { RegDeleteTreeW(HKEY_CURRENT_USER, key_.c_str()); }
    PreferPlantedLibraries(const PreferPlantedLibraries&) = delete;
    PreferPlantedLibraries& operator=(const PreferPlantedLibraries&) = delete;

  private:
    std::wstring key_;
};

}  // namespace

// The first thing start-up does is narrow the library search of the whole process to the system
// folder: a library named without a folder (as system libraries load theirs) is no longer taken from
// beside the program. The probe, inside Tarvinel, asks for one that lies only there.
TEST(StartUp, LibrariesNamedWithoutAFolderComeFromTheSystemFolderOnly) {
    App app(AppStart{{}, {kPlants + L"\\tvbeside.dll"}});
    ASSERT_TRUE(app.Started()) << "Tarvinel's window did not appear";
    ASSERT_TRUE(Exists(app.RunFolder() + L"\\tvbeside.dll"));
    EXPECT_EQ(app.Probe()["search.beside"], "0") << "a library beside the program was loaded";
    EXPECT_FALSE(Exists(app.RunFolder() + L"\\tvbeside.planted-loaded"));
}

// Start-up makes the program's folder the current directory: Play finds a bare name there although
// Tarvinel was started from elsewhere, where no such file is.
TEST(StartUp, PlayFindsARelativeNameBesideTheProgramWhateverTheWorkingDirectory) {
    DeleteFileW(kCapture.c_str());
    const std::wstring elsewhere = TempFolder(L"tarvinel-elsewhere");
    ASSERT_FALSE(Exists(elsewhere + L"\\" + kFixtureName));
    App app(AppStart{elsewhere, {kFixture}});
    ASSERT_TRUE(app.Started()) << "Tarvinel's window did not appear";
    ASSERT_TRUE(Exists(app.RunFolder() + L"\\" + kFixtureName));

    SetWindowTextRemote(app.Control(kEdit2), kFixtureName);
    ClickCentre(app.Control(kButton2));
    EXPECT_TRUE(WaitUntil(Heard, 10000)) << "the name was not found beside the program";
    RemoveDirectoryW(elsewhere.c_str());
}

// The window refused by the system (a CBT hook set before Tarvinel's first thread runs): the fatal
// report without a code, then exit code -1, and no window of Tarvinel's is left.
TEST(StartUp, AWindowThatCannotBeCreatedEndsInTheReportAndMinusOne) {
    const std::wstring folder = TempFolder(L"tarvinel-refused");
    const std::wstring exe = folder + L"\\tarvinel.exe";
    ASSERT_TRUE(CopyFileW(EnvOr(L"TARVINEL_UI_EXE").c_str(), exe.c_str(), FALSE));
    wchar_t own[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, own, MAX_PATH);
    std::wstring hookDll = own;
    hookDll = hookDll.substr(0, hookDll.find_last_of(L'\\')) + L"\\ui_refuse_window.dll";
    HMODULE dll = LoadLibraryW(hookDll.c_str());
    ASSERT_NE(dll, nullptr) << "no ui_refuse_window.dll";
    FARPROC address = GetProcAddress(dll, "RefuseMainWindowHook");
    ASSERT_NE(address, nullptr);

    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    std::wstring command = L"\"" + exe + L"\"";
    ASSERT_TRUE(CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                               folder.c_str(), &si, &pi));
    HHOOK hook =
        SetWindowsHookExW(WH_CBT, reinterpret_cast<HOOKPROC>(reinterpret_cast<void*>(address)), dll, pi.dwThreadId);
    EXPECT_NE(hook, nullptr);
    ResumeThread(pi.hThread);

    BoxSearch search{pi.dwProcessId};
    EXPECT_TRUE(WaitUntil(
        [&] {
            search = BoxSearch{pi.dwProcessId};
            EnumWindows(FindBoxOrMainWindow, reinterpret_cast<LPARAM>(&search));
            return search.box != nullptr || WaitForSingleObject(pi.hProcess, 0) == WAIT_OBJECT_0;
        },
        20000));
    ASSERT_NE(search.box, nullptr) << "no report appeared";
    EXPECT_FALSE(search.mainWindow) << "the main window was made after all";
    EXPECT_EQ(WindowText(search.box), L"\u9519\u8BEF");  // 错误
    std::wstring text;
    EnumChildWindows(search.box, CollectText, reinterpret_cast<LPARAM>(&text));
    // 运行时出错!  错误信息：载入启动窗口失败, no code
    EXPECT_NE(text.find(L"\u8FD0\u884C\u65F6\u51FA\u9519!\r\n\r\n\u9519\u8BEF\u4FE1\u606F\uFF1A"
                        L"\u8F7D\u5165\u542F\u52A8\u7A97\u53E3\u5931\u8D25\r\n"),
              std::wstring::npos);
    SendMessageW(GetDlgItem(search.box, IDOK), BM_CLICK, 0, 0);

    DWORD code = 12345;
    if (WaitForSingleObject(pi.hProcess, 10000) == WAIT_OBJECT_0) {
        GetExitCodeProcess(pi.hProcess, &code);
    } else {
        TerminateProcess(pi.hProcess, 99);
    }
    EXPECT_EQ(code, 0xFFFFFFFFu);
    if (hook) UnhookWindowsHookEx(hook);
    FreeLibrary(dll);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    DeleteFileW(exe.c_str());
    RemoveDirectoryW(folder.c_str());
}

// A downloads folder holding a winmm.dll and a msacm32.dll. Neither is a KnownDLL, so Windows would
// take them from beside a program that imports them. Wine prefers its own unless told otherwise: the
// overrides stand in for Windows. A control program that imports both shows that the plants load
// here at all; Tarvinel then generates, plays and closes beside them without loading either.
TEST(PlantedLibraries, TarvinelLoadsNeitherWhileItGeneratesAndPlays) {
    PreferPlantedLibraries controlOverrides(L"ui_planted_control.exe"), tarvinelOverrides(L"tarvinel.exe");
    const std::wstring plants[] = {kPlants + L"\\winmm.dll", kPlants + L"\\msacm32.dll"};

    const std::wstring control = TempFolder(L"tarvinel-plant-control");
    for (const std::wstring& name :
         {std::wstring(L"winmm.dll"), std::wstring(L"msacm32.dll"), std::wstring(L"ui_planted_control.exe")}) {
        ASSERT_TRUE(CopyFileW((kPlants + L"\\" + name).c_str(), (control + L"\\" + name).c_str(), FALSE)) << name;
    }
    const std::string loaded = RunAndRead(control + L"\\ui_planted_control.exe", control);
    const bool marked = Exists(control + L"\\winmm.planted-loaded") && Exists(control + L"\\msacm32.planted-loaded");
    for (const wchar_t* name : {L"winmm.dll", L"msacm32.dll", L"ui_planted_control.exe", L"winmm.planted-loaded",
                                L"msacm32.planted-loaded"}) {
        DeleteFileW((control + L"\\" + name).c_str());
    }
    RemoveDirectoryW(control.c_str());
    if (loaded != "winmm planted\nmsacm32 planted\n" || !marked) {
        GTEST_SKIP() << "Wine loaded no planted library into the control program (it printed \"" << loaded
                     << "\"); program_check's import test carries the check alone";
    }

    DeleteFileW(kCapture.c_str());
    App app(AppStart{{}, {plants[0], plants[1]}});
    ASSERT_TRUE(app.Started()) << "Tarvinel's window did not appear";
    SetWindowTextRemote(app.Control(kEdit1), L"\u4F60\u597D");  // 你好
    ClickCentre(app.Control(kButton1));
    EXPECT_TRUE(WaitUntil([&] { return !FilesIn(app.RunFolder() + kFolder).empty(); }, 60000)) << "no audio saved";
    EXPECT_TRUE(WaitUntil([&] { return WindowText(app.Control(kButton1)) == kStart; }, 30000));
    ClickCentre(app.Control(kButton2));
    EXPECT_TRUE(WaitUntil(Heard, 10000)) << "the generated speech was not played";

    PostMessageW(app.Window(), WM_CLOSE, 0, 0);
    DWORD code = 12345;
    ASSERT_TRUE(app.WaitExit(10000, code)) << "the process did not end";
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(Exists(app.RunFolder() + L"\\winmm.planted-loaded")) << "Tarvinel loaded the planted winmm.dll";
    EXPECT_FALSE(Exists(app.RunFolder() + L"\\msacm32.planted-loaded")) << "Tarvinel loaded the planted msacm32.dll";
}
