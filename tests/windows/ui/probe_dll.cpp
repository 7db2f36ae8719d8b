// Loaded into Tarvinel through a message hook, it reads what only the program itself can read: the
// fonts of its controls, its menu, its window class, its code page, and the clicks its window heard.
#include <windows.h>

#include <map>
#include <string>

#include "ProbeProtocol.h"

namespace {

// Kept from DllMain so that SetWindowsHookExW can name this DLL as the module that holds CallHook.
HINSTANCE gModule = nullptr;
// Stays null until the first message passes ProbeGetMessageHook on Tarvinel's thread; DllMain
// unhooks it when the DLL is unloaded.
HHOOK gCallHook = nullptr;
// An id gets a key only once something has been heard for it, so Describe writes no "clicks." line
// for an id that was never clicked, and the tests read that missing key as zero.
std::map<int, int> gClicks;  // control or menu id -> BN_CLICKED / menu commands heard
// Counts only WM_COMMAND with a zero lParam and a zero notification code; the same event also
// bumps gClicks for the item's id.
int gMenuCommands = 0;

// The first call measures the output and the second fills it. With n = -1 the measured length
// includes the terminating null, so that byte is dropped. A null pointer, or a conversion that
// fails and measures 0, gives an empty string.
std::string Utf8(const wchar_t* w, int n = -1) {
    if (!w) return {};
    int size = WideCharToMultiByte(CP_UTF8, 0, w, n, nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w, n, s.data(), size, nullptr, nullptr);
    if (n == -1 && !s.empty()) s.pop_back();
    return s;
}

// Each pair becomes one "key=value" line, and Answer sends the lines concatenated in the order
// Describe writes them.
void Put(std::string& out, const std::string& key, const std::string& value) { out += key + "=" + value + "\n"; }
void Put(std::string& out, const std::string& key, long long value) { Put(out, key, std::to_string(value)); }

// A button's BN_CLICKED carries the control's handle in lParam. A menu command carries a zero
// lParam and a zero high word. For example, wParam MAKEWPARAM(1001, BN_CLICKED) from a button
// bumps gClicks[1001]. Commands whose high word is neither value are not counted.
void Count(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_COMMAND) return;
    if (lParam != 0 && HIWORD(wParam) == BN_CLICKED) gClicks[LOWORD(wParam)]++;
    if (lParam == 0 && HIWORD(wParam) == 0) gMenuCommands++, gClicks[LOWORD(wParam)]++;
}

// Sees messages sent to the thread's windows, which never pass the GetMessage hook. Together the
// two hooks count a WM_COMMAND whether it was posted or sent. The message is always passed on
// unchanged.
LRESULT CALLBACK CallHook(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HC_ACTION) {
        const auto* m = reinterpret_cast<const CWPSTRUCT*>(lParam);
        Count(m->message, m->wParam, m->lParam);
    }
    return CallNextHookEx(gCallHook, code, wParam, lParam);
}

// The "font" key is always written. The other keys appear only when a font handle is present and
// GetObjectW fills the whole LOGFONTW. The handle is written as a number so that controls sharing
// one font can be told apart.
void DescribeFont(std::string& out, const std::string& prefix, HFONT font) {
    LOGFONTW lf{};
    Put(out, prefix + "font", font ? 1 : 0);
    if (!font || GetObjectW(font, sizeof lf, &lf) != sizeof lf) return;
    Put(out, prefix + "face", Utf8(lf.lfFaceName));
    Put(out, prefix + "height", lf.lfHeight);
    Put(out, prefix + "width", lf.lfWidth);
    Put(out, prefix + "weight", lf.lfWeight);
    Put(out, prefix + "italic", lf.lfItalic);
    Put(out, prefix + "underline", lf.lfUnderline);
    Put(out, prefix + "strikeout", lf.lfStrikeOut);
    Put(out, prefix + "charset", lf.lfCharSet);
    Put(out, prefix + "outprecision", lf.lfOutPrecision);
    Put(out, prefix + "clipprecision", lf.lfClipPrecision);
    Put(out, prefix + "quality", lf.lfQuality);
    Put(out, prefix + "pitchfamily", lf.lfPitchAndFamily);
    Put(out, prefix + "handle", reinterpret_cast<long long>(font));
}

// Reads the item by position, not by id. cch of 127 leaves the last slot of the 128-character
// buffer for the terminator. If GetMenuItemInfoW fails, nothing is written for this prefix.
void DescribeMenuItem(std::string& out, const std::string& prefix, HMENU menu, UINT index) {
    wchar_t text[128] = {};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_STRING;
    info.dwTypeData = text;
    info.cch = 127;
    if (!GetMenuItemInfoW(menu, index, TRUE, &info)) return;
    Put(out, prefix + "text", Utf8(text));
    Put(out, prefix + "type", info.fType);
    Put(out, prefix + "state", info.fState);
    Put(out, prefix + "id", info.wID);
    // Writes the popup's item count, or -1 when the item opens no popup.
    Put(out, prefix + "submenu", info.hSubMenu ? GetMenuItemCount(info.hSubMenu) : -1);
}

// GetIconInfo hands back bitmaps that the caller must delete, which is why both are deleted below.
// The size and bit depth come from the colour bitmap only, so an icon without one writes just the
// "icon" key.
void DescribeIcon(std::string& out, const std::string& prefix, HICON icon) {
    Put(out, prefix + "icon", icon ? 1 : 0);
    ICONINFO info{};
    if (!icon || !GetIconInfo(icon, &info)) return;
    BITMAP bm{};
    if (info.hbmColor && GetObjectW(info.hbmColor, sizeof bm, &bm)) {
        Put(out, prefix + "iconsize", std::to_string(bm.bmWidth) + "x" + std::to_string(bm.bmHeight));
        Put(out, prefix + "iconbits", bm.bmBitsPixel);
    }
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
}

// Whether a library named without a folder is still looked for beside the program (tvbeside.dll, which
// the start-up test plants there), or only in the system folder as Tarvinel's start-up asks.
int SearchesBesideTheProgram() {
    // Flags 0 use the process's default search order, so any narrowing Tarvinel applied at
    // start-up decides whether this load succeeds. The library is freed at once because only the
    // outcome matters.
    HMODULE m = LoadLibraryExW(L"tvbeside.dll", nullptr, 0);
    if (m) FreeLibrary(m);
    return m ? 1 : 0;
}

// Runs inside Tarvinel on the thread that owns the window. That is why GetACP, the class longs and
// the WM_GETFONT/WM_GETICON replies are the program's own values.
std::string Describe(HWND window) {
    std::string out;
    Put(out, "search.beside", SearchesBesideTheProgram());
    Put(out, "acp", GetACP());
    Put(out, "btnface", GetSysColor(COLOR_BTNFACE));
    Put(out, "class.style", static_cast<long long>(GetClassLongPtrW(window, GCL_STYLE)));
    Put(out, "class.background", static_cast<long long>(GetClassLongPtrW(window, GCLP_HBRBACKGROUND)));
    // The comparison result is a bool, which Put writes as 1 or 0.
    Put(out, "class.arrow",
        reinterpret_cast<HCURSOR>(GetClassLongPtrW(window, GCLP_HCURSOR)) ==
            LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)));
    const auto windowFont = reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0));
    Put(out, "window.defaultguifont", windowFont == GetStockObject(DEFAULT_GUI_FONT));
    DescribeIcon(out, "big.", reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_BIG, 0)));
    DescribeIcon(out, "small.", reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, ICON_SMALL, 0)));
    // Walks the children in stacking order and keys each control by its dialog id.
    for (HWND child = GetWindow(window, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        const std::string prefix = "control." + std::to_string(GetDlgCtrlID(child)) + ".";
        DescribeFont(out, prefix, reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)));
    }
    HMENU menu = GetMenu(window);
    // Reports -1 when the window has no menu bar. Only the first top-level item and the items of
    // its popup are described.
    Put(out, "menu.count", menu ? GetMenuItemCount(menu) : -1);
    if (menu) {
        DescribeMenuItem(out, "menu.0.", menu, 0);
        HMENU popup = GetSubMenu(menu, 0);
        if (popup) {
            for (int i = 0; i < GetMenuItemCount(popup); i++) {
                DescribeMenuItem(out, "menu.0." + std::to_string(i) + ".", popup, static_cast<UINT>(i));
            }
        }
    }
    // std::map iterates in ascending id order, so the click lines come out sorted.
    for (const auto& [id, count] : gClicks) Put(out, "clicks." + std::to_string(id), count);
    Put(out, "menucommands", gMenuCommands);
    return out;
}

// The window handle goes in wParam so the driver knows which window answered. The text is sent
// without a terminator, with its exact byte count. If the driver hangs or does not reply within 5
// s, the answer is dropped.
void Answer(HWND driver, HWND window) {
    const std::string text = Describe(window);
    COPYDATASTRUCT data{kProbeAnswerTag, static_cast<DWORD>(text.size()), const_cast<char*>(text.data())};
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(driver, WM_COPYDATA, reinterpret_cast<WPARAM>(window), reinterpret_cast<LPARAM>(&data),
                        SMTO_ABORTIFHUNG, 5000, &ignored);
}

// The driver waiting for the drain answer; a second request before the timer fired is answered once.
HWND gDrainDriver = nullptr;

// The timer is killed first so that it fires only once. gDrainDriver is read and cleared before
// the send, so a drain request that arrives during the send starts a new timer. WM_TIMER is
// generated only when no other posted message is waiting, so this answer comes after everything
// that was queued before the request.
void CALLBACK DrainTimer(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    const HWND driver = gDrainDriver;
    gDrainDriver = nullptr;
    COPYDATASTRUCT data{kDrainAnswerTag, 0, nullptr};
    DWORD_PTR ignored = 0;
    if (driver) {
        SendMessageTimeoutW(driver, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data), SMTO_ABORTIFHUNG, 5000, &ignored);
    }
}

}  // namespace

// A WH_GETMESSAGE procedure. Both message ids are registered once, on the first call, and the
// call-window hook is installed lazily for whichever thread first runs this. Only PM_REMOVE
// messages are counted, so a message that is peeked and later removed is counted once.
extern "C" __declspec(dllexport) LRESULT CALLBACK ProbeGetMessageHook(int code, WPARAM wParam, LPARAM lParam) {
    static const UINT probeMessage = RegisterWindowMessageW(kProbeMessageName);
    static const UINT drainMessage = RegisterWindowMessageW(kDrainMessageName);
    if (!gCallHook) gCallHook = SetWindowsHookExW(WH_CALLWNDPROC, CallHook, gModule, GetCurrentThreadId());
    if (code == HC_ACTION && wParam == PM_REMOVE) {
        auto* msg = reinterpret_cast<MSG*>(lParam);
        Count(msg->message, msg->wParam, msg->lParam);
        if (msg->message == probeMessage) {
            Answer(reinterpret_cast<HWND>(msg->wParam), msg->hwnd);
            // Turning the request into WM_NULL keeps Tarvinel's own window procedure from ever
            // acting on the probe's message.
            msg->message = WM_NULL;
        } else if (msg->message == drainMessage) {
            // A timer starts only when none is pending. A later request before it fires just
            // replaces the driver, so only that driver gets the single answer.
            if (!gDrainDriver) SetTimer(nullptr, 0, USER_TIMER_MINIMUM, DrainTimer);
            gDrainDriver = reinterpret_cast<HWND>(msg->wParam);
            msg->message = WM_NULL;
        }
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID) {
    // The module handle must be saved before any hook call, because installing the call-window
    // hook needs it.
    if (reason == DLL_PROCESS_ATTACH) gModule = module;
    if (reason == DLL_PROCESS_DETACH && gCallHook) UnhookWindowsHookEx(gCallHook);
    return TRUE;
}
