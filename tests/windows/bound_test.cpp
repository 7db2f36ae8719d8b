// The table of functions bound by name, and where their libraries come from.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Child.h"
#include "sys/Bound.h"
#include "sys/SystemLibrary.h"

namespace {

// The address the system's own library (already loaded from the system folder) gives.
FARPROC SystemAddress(const wchar_t* library, const char* function) {
    // The search is limited to the system folder, so a copy beside the test program cannot answer.
    // The reference taken here is dropped at once, and only the address is kept.
    HMODULE m = LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    FARPROC p = m ? GetProcAddress(m, function) : nullptr;
    if (m) FreeLibrary(m);
    return p;
}

HMODULE ModuleOf(FARPROC address) {
    HMODULE m = nullptr;
    // FROM_ADDRESS treats the pointer as an address inside a module rather than as a name, and
    // UNCHANGED_REFCOUNT means no FreeLibrary is owed. m stays null when the address lies in no
    // module.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(address), &m);
    return m;
}

// Casting through void* lets function pointers of any signature be compared with what
// GetProcAddress returns.
template <typename F>
FARPROC Raw(F f) {
    return reinterpret_cast<FARPROC>(reinterpret_cast<void*>(f));
}

}  // namespace

TEST(BoundTable, EveryEntryBindsToTheSystemFunction) {
    // The array is filled by expanding the list header with TARVINEL_BOUND defined as one
    // initializer per entry, so every listed function is checked, including any added later.
    struct Case {
        FARPROC bound;
        const char* library;
        const char* function;
    } cases[] = {
#define TARVINEL_BOUND(library, name) {Raw(bound::name()), library, #name},
#include "sys/BoundList.h"
#undef TARVINEL_BOUND
    };
    for (const Case& c : cases) {
        const std::string library = *c.library ? c.library : "kernel32.dll";  // all six are tried; kernel32 has these
        ASSERT_NE(c.bound, nullptr) << c.function;
        // The library name is widened one char at a time, which works for the ASCII names in the
        // list.
        EXPECT_EQ(c.bound, SystemAddress(std::wstring(library.begin(), library.end()).c_str(), c.function))
            << c.function;
        // Only the planted copy exports PlantedMarker, so the module holding the bound function
        // must not have that export.
        EXPECT_EQ(GetProcAddress(ModuleOf(c.bound), "PlantedMarker"), nullptr) << c.function << " from the plant";
    }
    // Drops the libraries the table loaded, so the next test starts with none held.
    ReleaseBoundLibraries();
}

TEST(BoundTable, KeepsLibrariesUntilReleasedAndBindsAgainAfterwards) {
    // Binding a second time gives the same pointer, and the library stays loaded while the table
    // holds it.
    auto first = bound::InternetReadFile();
    EXPECT_EQ(bound::InternetReadFile(), first);
    EXPECT_NE(GetModuleHandleW(L"wininet.dll"), nullptr);

    ReleaseBoundLibraries();
    // A null handle here means the table's reference was the last one.
    EXPECT_EQ(GetModuleHandleW(L"wininet.dll"), nullptr) << "still loaded after the release";

    // A later call loads and binds again instead of giving back the address from before the
    // release.
    EXPECT_NE(bound::InternetReadFile(), nullptr);
    EXPECT_NE(GetModuleHandleW(L"wininet.dll"), nullptr);
    wchar_t out[4] = {};
    // A length of -1 converts up to and including the terminator, so the result 2 counts one
    // UTF-16 unit plus the null.
    EXPECT_EQ(bound::MultiByteToWideChar()(936, 0, "\xC4\xE3", -1, out, 4), 2);  // 你
    EXPECT_EQ(out[0], L'\u4F60');
    ReleaseBoundLibraries();
}

TEST(BoundTable, EmptyLibraryNameTakesTheFirstOfTheSixThatExports) {
    struct Case {
        const char* function;
        const wchar_t* library;
    } cases[] = {
        {"GetTickCount", L"kernel32.dll"}, {"CreateSolidBrush", L"gdi32.dll"}, {"GetDesktopWindow", L"user32.dll"},
        {"GetUserNameW", L"advapi32.dll"}, {"WNetGetConnectionW", L"mpr.dll"}, {"ShellExecuteW", L"shell32.dll"},
    };
    for (const Case& c : cases) {
        // With an empty library name, each expected library is the first of the six that exports
        // the function, so the address shows which library was chosen.
        FARPROC p = BindByName("", c.function);
        EXPECT_EQ(p, SystemAddress(c.library, c.function)) << c.function;
    }
    ReleaseBoundLibraries();
}

TEST(BoundTable, FailureMessagesNameLibraryAndFunction) {
    // The expected text is code page 936 bytes. When the library name is empty, the part naming
    // the library and its quotes is left out.
    EXPECT_EQ(BindFailureMessage("nosuch.dll", "Foo").Str(),
              "\xCE\xDE\xB7\xA8\xD5\xD2\xB5\xBD\xD6\xB8\xB6\xA8"
              "DLL"
              "\xBF\xE2\xCE\xC4\xBC\xFE\xA1\xB0"  // 无法找到指定DLL库文件“
              "nosuch.dll"
              "\xA1\xB1\xD6\xD0\xB5\xC4\xCA\xE4\xB3\xF6\xC3\xFC\xC1\xEE\xA1\xB0"  // ”中的输出命令“
              "Foo\xA1\xB1");                                                     // ”
    EXPECT_EQ(
        BindFailureMessage("", "Foo").Str(),
        "\xCE\xDE\xB7\xA8\xD5\xD2\xB5\xBD\xD6\xB8\xB6\xA8"
        "DLL"
        "\xBF\xE2\xCE\xC4\xBC\xFE\xD6\xD0\xB5\xC4\xCA\xE4\xB3\xF6\xC3\xFC\xC1\xEE\xA1\xB0"  // 无法找到指定DLL库文件中的输出命令“
        "Foo\xA1\xB1");                                                                     // ”
}

// The test programs sit beside a planted wininet.dll and tvplant.dll, and run with Wine told to take a
// native wininet.dll where it finds one (see CMakeLists.txt), as Windows does.
TEST(PlantedDll, TheStandardSearchWouldLoadIt) {
    // The probe's load-plain mode must print planted, which shows that the plant would win an
    // ordinary search. Without that, the other PlantedDll tests would pass without proving
    // anything.
    EXPECT_EQ(RunProbe(L"load-plain wininet.dll").output, "planted\n") << "the plant is not effective here";
}

TEST(PlantedDll, TheTableLoadsTheSystemLibraryInstead) {
    ProbeResult r = RunProbe(L"bound-internet");
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_EQ(r.output, "system\n");
}

TEST(PlantedDll, ALibraryOnlyBesideTheProgramIsNotFound) {
    // There is no tvplant.dll in the system folder, so the limited load fails even though
    // LoadLibraryW finds the copy beside the program.
    EXPECT_FALSE(LoadSystemLibrary("tvplant.dll"));
    HMODULE beside = LoadLibraryW(L"tvplant.dll");
    EXPECT_NE(beside, nullptr) << "the plant is missing";
    if (beside) FreeLibrary(beside);
    EXPECT_TRUE(LoadSystemLibrary("kernel32.dll"));
    EXPECT_FALSE(LoadSystemLibrary(""));
}

// Where the system refuses LOAD_LIBRARY_SEARCH_SYSTEM32 (Windows 7 before its 2011 loader update), the
// library is loaded by its full path in the system folder; any other failure is final.
namespace {

// One recorded call to the replacement loader, with the name and flags it was given.
struct LoadCall {
    std::wstring name;
    DWORD flags;
};
std::vector<LoadCall> gLoadCalls;
// The error the replacement reports when it refuses the flag. Each case sets it.
DWORD gRefusalError = 0;

// WINAPI matters: the i686 loader is called as stdcall.
HMODULE WINAPI LoaderRefusingTheFlag(LPCWSTR name, HANDLE file, DWORD flags) {
    // Every call is recorded before anything is decided, so the test can check the arguments of
    // both attempts in order.
    gLoadCalls.push_back({name, flags});
    if (flags & LOAD_LIBRARY_SEARCH_SYSTEM32) {
        SetLastError(gRefusalError);
        return nullptr;
    }
    // Calls without the flag go on to the real loader, so the fallback really loads a library.
    return LoadLibraryExW(name, file, flags);
}

std::wstring SystemFolder() {
    wchar_t folder[MAX_PATH] = {};
    GetSystemDirectoryW(folder, MAX_PATH);
    return folder;
}

}  // namespace

TEST(SystemLibrary, FallsBackToTheFullPathWhereTheFlagIsRefused) {
    struct Case {
        const char* name;
        DWORD refusal;
        bool loads;
        size_t calls;
    } cases[] = {
        {"wininet.dll", ERROR_INVALID_PARAMETER, true, 2},   // also planted beside this program
        {"tvplant.dll", ERROR_INVALID_PARAMETER, false, 2},  // only beside it
        {"wininet.dll", ERROR_MOD_NOT_FOUND, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " refused with " << c.refusal);
        gLoadCalls.clear();
        gRefusalError = c.refusal;
        // The previous loader is put back straight after the one call, before any ASSERT that
        // could return early and leave the replacement installed.
        LoadLibraryExFunction real = SetLoadLibraryExForTesting(LoaderRefusingTheFlag);
        ModuleOwner m = LoadSystemLibrary(c.name);
        SetLoadLibraryExForTesting(real);

        EXPECT_EQ(static_cast<bool>(m), c.loads);
        // Two calls mean the flag was refused with ERROR_INVALID_PARAMETER and a retry by full
        // path followed. ERROR_MOD_NOT_FOUND gets no retry, so there is only one call.
        ASSERT_EQ(gLoadCalls.size(), c.calls);
        const std::wstring wide(c.name, c.name + strlen(c.name));
        EXPECT_EQ(gLoadCalls[0].name, wide);
        EXPECT_EQ(gLoadCalls[0].flags, static_cast<DWORD>(LOAD_LIBRARY_SEARCH_SYSTEM32));
        if (c.calls == 2) {
            // The retry names the system folder, a backslash and the library. With that full path,
            // LOAD_WITH_ALTERED_SEARCH_PATH searches for its dependencies from that folder.
            EXPECT_EQ(gLoadCalls[1].name, SystemFolder() + L"\\" + wide);
            EXPECT_EQ(gLoadCalls[1].flags, static_cast<DWORD>(LOAD_WITH_ALTERED_SEARCH_PATH));
        }
        if (m) {
            EXPECT_EQ(GetProcAddress(m.Get(), "PlantedMarker"), nullptr) << "the plant was loaded";
        }
    }
}

// Start-up's restriction reaches loads that name no folder, as the system libraries' own loads do.
TEST(PlantedDll, AfterStartUpsRestrictionTheStandardSearchSkipsIt) {
    // After the restriction, a load that names no folder finds nothing for a library that is only
    // beside the program, and finds the system copy for one that is also in the system folder.
    EXPECT_EQ(RunProbe(L"restricted-load tvplant.dll").output, "missing\n");
    EXPECT_EQ(RunProbe(L"restricted-load wininet.dll").output, "system\n");
}
