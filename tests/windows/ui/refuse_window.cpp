// A hook DLL that makes the creation of Tarvinel's main window fail, as a system short of window
// resources would: hooked into Tarvinel's first thread before it runs, it refuses every window of
// the main window's class and lets every other window (the fatal report's box) be created.
#include <windows.h>

#include <cwchar>

extern "C" __declspec(dllexport) LRESULT CALLBACK RefuseMainWindowHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_CREATEWND) {
        wchar_t name[64] = {};
        GetClassNameW(reinterpret_cast<HWND>(wParam), name, 64);
        if (std::wcscmp(name, L"TarvinelMainWindow") == 0) return 1;
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}
