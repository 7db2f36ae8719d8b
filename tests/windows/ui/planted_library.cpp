// Planted beside Tarvinel as winmm.dll and as msacm32.dll: a library of that name in a downloads
// folder. Loaded into a process, it leaves a mark, NAME.planted-loaded beside itself, and answers 4242
// where the system's library would give a device count or a version.
// Lean: the full header declares the system's own waveOutGetNumDevs, which these replace.
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <string>

extern "C" __declspec(dllexport) UINT WINAPI waveOutGetNumDevs() { return 4242; }
extern "C" __declspec(dllexport) DWORD WINAPI acmGetVersion() { return 4242; }

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, void*) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    wchar_t path[MAX_PATH] = {};
    const DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return TRUE;
    std::wstring mark(path, n);
    mark = mark.substr(0, mark.find_last_of(L'.')) + L".planted-loaded";
    HANDLE h = CreateFileW(mark.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    return TRUE;
}
