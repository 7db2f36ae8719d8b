/*
 * Drives a copy of the program under test from outside its process. App copies the executable
 * named by TARVINEL_UI_EXE into a fresh temporary folder, starts it, waits for its visible main
 * window, and hooks a probe DLL into that window's thread. The probe answers with WM_COPYDATA to a
 * hidden driver window that this process pumps, setting gAnswer, gAnswered and gDrained, which
 * Probe and Settle wait on through WaitUntil. Input helpers send real keyboard and mouse events
 * with SendInput, then wait through TakenUp until the receiving thread has handled them. Capture,
 * PixelAt and SaveCapture read the screen back as RGB rows.
 */
#include "Harness.h"

#include <tlhelp32.h>

#include <atomic>
#include <sstream>

#include "Png.h"
#include "ProbeProtocol.h"

namespace {

// Counts the Apps made by this process, so each one gets its own folder name under the same
// process id.
std::atomic<int> gRuns{0};

std::wstring ModuleFolder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring s = path;
    // Folder of the running executable, without the trailing separator; the probe DLL and the
    // default artifacts folder are taken from here.
    return s.substr(0, s.find_last_of(L"\\/"));
}

// Deletes depth first: files and subfolders go before the folder itself, which RemoveDirectoryW
// removes only when it is empty. A missing folder is simply skipped.
void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + L"\\" + name;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                RemoveTree(path);
            } else {
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(find, &data));
        FindClose(find);
    }
    RemoveDirectoryW(folder.c_str());
}

// The driver's own window, to which the probe answers.
std::string gAnswer;
// Set only by DriverProc, which runs while this thread pumps messages. Probe and Settle clear them
// before posting a request, then wait for them to turn true.
bool gAnswered = false;
bool gDrained = false;

LRESULT CALLBACK DriverProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        if (data->dwData == kProbeAnswerTag) {
            // Copied at once, because the sender's data is only valid for the duration of this
            // message.
            gAnswer.assign(static_cast<const char*>(data->lpData), data->cbData);
            gAnswered = true;
            return TRUE;
        }
        if (data->dwData == kDrainAnswerTag) {
            gDrained = true;
            return TRUE;
        }
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

HWND DriverWindow() {
    // Created on first use and kept for the life of the process. It is message-only, so the probe
    // can reach it by handle without it ever being shown.
    static HWND window = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DriverProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TarvinelUiDriver";
        RegisterClassW(&wc);
        return CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    }();
    return window;
}

void PumpFor(int milliseconds) {
    // The end time is unsigned and the test uses a signed difference, so the loop still ends on
    // time when GetTickCount wraps past zero.
    const DWORD end = GetTickCount() + static_cast<DWORD>(milliseconds);
    MSG msg;
    do {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    } while (static_cast<int>(end - GetTickCount()) > 0);
}

void SendInputs(std::vector<INPUT>& inputs) {
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

// The program whose probe answers, so that input sent to it can wait until it was taken up.
const App* gProbed = nullptr;

// Waits until the thread of the window that gets the input has taken up everything sent to it: the
// probed program says so through its probe; the driver's own windows have taken it up once its queue
// holds no input; any other window has when it answers a message.
void TakenUp(HWND target) {
    // A null target gives thread 0, which matches neither the probed thread nor this one, so
    // nothing is waited for.
    const DWORD thread = target ? GetWindowThreadProcessId(target, nullptr) : 0;
    if (gProbed && thread == gProbed->ThreadId()) {
        gProbed->Settle();
    } else if (thread == GetCurrentThreadId()) {
        // HIWORD of GetQueueStatus lists the kinds of input still queued, and 0 means all of it
        // has been taken. WaitUntil pumps in the meantime, so the input does get processed.
        WaitUntil([] { return HIWORD(GetQueueStatus(QS_INPUT)) == 0; });
    } else if (target) {
        DWORD_PTR ignored = 0;
        // A sent WM_NULL is answered only when the target thread reads its messages again.
        // SMTO_ABORTIFHUNG and the 5 s limit keep a hung window from stalling the test.
        SendMessageTimeoutW(target, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 5000, &ignored);
    }
}

// Keyboard input goes to the foreground window's thread, so that is the thread Key and TypeText
// wait for.
HWND KeyboardTarget() { return GetForegroundWindow(); }

INPUT KeyInput(WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return in;
}

// Every mouse event carries its absolute place, so that none depends on where an earlier one left
// the cursor by the time the system takes it up.
INPUT MouseInput(DWORD flags, POINT at) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    // Absolute coordinates run from 0 to 65535 across the primary screen: x = 400 on a 1600-pixel
    // screen gives 400 * 65536 / 1600 = 16384.
    in.mi.dx = MulDiv(at.x, 65536, GetSystemMetrics(SM_CXSCREEN));
    in.mi.dy = MulDiv(at.y, 65536, GetSystemMetrics(SM_CYSCREEN));
    in.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    return in;
}

// Ended with a failure within a quarter second of its creation, without a window: Wine lost it.
bool LostBeforeItStarted(HANDLE process) {
    DWORD code = 0;
    FILETIME created, ended, kernel, user;
    // A process that is still running, that exited with code 0, or whose exit code cannot be read
    // is never counted as lost.
    if (!GetExitCodeProcess(process, &code) || code == 0 || code == STILL_ACTIVE) return false;
    if (!GetProcessTimes(process, &created, &ended, &kernel, &user)) return false;
    const auto ticks = [](const FILETIME& t) {
        return static_cast<long long>(t.dwHighDateTime) << 32 | t.dwLowDateTime;
    };
    // 250 ms is 250 * 10000 = 2,500,000 ticks.
    return ticks(ended) - ticks(created) < 250 * 10000;  // 100 ns units
}

// One line in the file scripts/test counts restarts in (a Linux path, reached through drive Z:).
void CountRestart(const std::wstring& what) {
    const std::wstring log = EnvOr(L"TARVINEL_WINE_RESTARTS");
    // When the variable is not set, nothing is counted.
    if (log.empty()) return;
    // OPEN_ALWAYS with FILE_APPEND_DATA creates the file if it is absent and writes each line at
    // its end; the sharing flags let other writers keep it open.
    HANDLE h = CreateFileW((L"Z:" + log).c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    // Narrows each wide character to one byte, so only plain ASCII text arrives intact.
    const std::string line = std::string(what.begin(), what.end()) + "\n";
    DWORD written = 0;
    WriteFile(h, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    CloseHandle(h);
}

}  // namespace

std::wstring EnvOr(const wchar_t* name, const std::wstring& fallback) {
    wchar_t value[2048] = {};
    const DWORD n = GetEnvironmentVariableW(name, value, 2048);
    // On success n is the length. A value of 0 means unset or empty, and n >= 2048 means the
    // buffer was too small; both give the fallback.
    return n > 0 && n < 2048 ? std::wstring(value) : fallback;
}

std::wstring ArtifactPath(const std::wstring& name) {
    const std::wstring folder = EnvOr(L"TARVINEL_UI_ARTIFACTS", ModuleFolder());
    // Creates only the last level of the folder; a failure because it already exists is ignored.
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder + L"\\" + name;
}

bool WaitUntil(const std::function<bool()>& condition, int milliseconds) {
    const DWORD end = GetTickCount() + static_cast<DWORD>(milliseconds);
    for (;;) {
        if (condition()) return true;
        if (static_cast<int>(end - GetTickCount()) <= 0) return false;
        PumpFor(20);
    }
}

App::App(const AppStart& start) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    // The folder name joins the temp path, the process id and the run count. It is removed first
    // in case an earlier run left it behind.
    folder_ =
        std::wstring(temp) + L"tarvinel-ui-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++gRuns);
    RemoveTree(folder_);
    CreateDirectoryW(folder_.c_str(), nullptr);
    const std::wstring exe = folder_ + L"\\tarvinel.exe";
    // On any failure the constructor returns early with process_ empty, so Running is false and
    // the destructor only removes the folder.
    if (!CopyFileW(EnvOr(L"TARVINEL_UI_EXE").c_str(), exe.c_str(), FALSE)) return;
    for (const std::wstring& file : start.besideProgram) {
        // Each file is copied beside the executable under its own name. For a path with no
        // separator, npos + 1 wraps to 0 and the whole string is used.
        const std::wstring name = file.substr(file.find_last_of(L"\\/") + 1);
        if (!CopyFileW(file.c_str(), (folder_ + L"\\" + name).c_str(), FALSE)) return;
    }
    const std::wstring& workingFolder = start.workingFolder.empty() ? folder_ : start.workingFolder;

    // Wine now and then loses a program before it runs a line: that start, and only that, is made again
    // (at most twice more) and counted, as scripts/lib/wine-run.sh does for the programs ctest starts.
    for (int attempt = 1;; attempt++) {
        STARTUPINFOW si{};
        si.cb = sizeof si;
        std::wstring command = L"\"" + exe + L"\"";
        if (!CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, workingFolder.c_str(),
                            &si, &process_)) {
            return;
        }
        const DWORD pid = process_.dwProcessId;
        WaitUntil(
            [&] {
                HWND found = nullptr;
                for (HWND w = FindWindowExW(nullptr, nullptr, L"TarvinelMainWindow", nullptr); w;
                     w = FindWindowExW(nullptr, w, L"TarvinelMainWindow", nullptr)) {
                    DWORD owner = 0;
                    GetWindowThreadProcessId(w, &owner);
                    if (owner == pid && IsWindowVisible(w)) found = w;
                }
                window_ = found;
                return found != nullptr || WaitForSingleObject(process_.hProcess, 0) == WAIT_OBJECT_0;
            },
            20000);
        // Retries only when no window appeared, fewer than three attempts have been made, and the
        // process failed quickly as LostBeforeItStarted checks. Any other outcome keeps this
        // process for the caller to see.
        if (window_ || attempt == 3 || !LostBeforeItStarted(process_.hProcess)) break;
        CountRestart(L"tarvinel.exe, started by the UI harness");
        CloseHandle(process_.hProcess);
        CloseHandle(process_.hThread);
        // Cleared, so that a failed CreateProcessW on the next attempt leaves no stale handles
        // behind.
        process_ = PROCESS_INFORMATION{};
    }
    if (!window_) return;
    thread_ = GetWindowThreadProcessId(window_, nullptr);
    // The DLL comes from this executable's folder. The hook is set on the program's window thread,
    // which is what loads the DLL into the program's process.
    probe_ = LoadLibraryW((ModuleFolder() + L"\\ui_probe.dll").c_str());
    FARPROC address = probe_ ? GetProcAddress(probe_, kProbeHookName) : nullptr;
    HOOKPROC hook = nullptr;
    static_assert(sizeof hook == sizeof address);
    // GetProcAddress returns a FARPROC; memcpy reinterprets its bits as a HOOKPROC, and the
    // static_assert checks that both are the same size.
    memcpy(&hook, &address, sizeof hook);
    if (hook) probeHook_ = SetWindowsHookExW(WH_GETMESSAGE, hook, probe_, thread_);
    // Only an App with a hook becomes gProbed, so TakenUp asks the probe only when the probe can
    // answer.
    if (probeHook_) gProbed = this;
    Probe();  // loads the probe now, so that it hears every click from here on
    Foreground();
}

App::~App() {
    // Closes the program with WM_CLOSE first; if it is still running after 5 s, it is terminated
    // with exit code 99.
    if (process_.hProcess) {
        if (Running()) {
            if (window_ && IsWindow(window_)) PostMessageW(window_, WM_CLOSE, 0, 0);
            if (WaitForSingleObject(process_.hProcess, 5000) != WAIT_OBJECT_0) {
                TerminateProcess(process_.hProcess, 99);
                WaitForSingleObject(process_.hProcess, 5000);
            }
        }
        CloseHandle(process_.hProcess);
        CloseHandle(process_.hThread);
    }
    // Cleared before unhooking, so TakenUp stops asking this App.
    if (gProbed == this) gProbed = nullptr;
    if (probeHook_) UnhookWindowsHookEx(probeHook_);
    if (probe_) FreeLibrary(probe_);
    RemoveTree(folder_);
}

std::map<std::string, std::string> App::Probe() {
    std::map<std::string, std::string> values;
    // Returns an empty map when there is no probe or the window is gone, and also when no answer
    // arrives within 10 s.
    if (!probeHook_ || !IsWindow(window_)) return values;
    // Registered once. The same name yields the same message number in both processes.
    static const UINT message = RegisterWindowMessageW(kProbeMessageName);
    gAnswered = false;
    // The driver window's handle travels in wParam, so the probe knows where to send its
    // WM_COPYDATA answer.
    PostMessageW(window_, message, reinterpret_cast<WPARAM>(DriverWindow()), 0);
    if (!WaitUntil([] { return gAnswered; }, 10000)) return values;
    std::istringstream lines(gAnswer);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t eq = line.find('=');
        // Each answer line is key=value, split at the first '=': "a=b=c" gives key a and value
        // b=c. Lines without '=' are skipped, and a repeated key keeps its last value.
        if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return values;
}

HWND App::Focus() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    // Asks the program's GUI thread which window has the focus; null when the query fails.
    return GetGUIThreadInfo(thread_, &info) ? info.hwndFocus : nullptr;
}

void App::Foreground() {
    if (!IsWindow(window_)) return;
    WaitUntil(
        [&] {
            // SetForegroundWindow is retried on every pass, because the system may refuse it; it
            // gives up after 3 s.
            SetForegroundWindow(window_);
            return GetForegroundWindow() == window_;
        },
        3000);
    Settle();
}

bool App::Settle(int milliseconds) const {
    if (!IsWindow(window_)) return false;
    // Without a probe, a sent WM_NULL that is answered within the time is taken as settled.
    if (!probeHook_) {
        DWORD_PTR ignored = 0;
        return SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, static_cast<UINT>(milliseconds),
                                   &ignored) != 0;
    }
    static const UINT message = RegisterWindowMessageW(kDrainMessageName);
    gDrained = false;
    PostMessageW(window_, message, reinterpret_cast<WPARAM>(DriverWindow()), 0);
    // A window closed by what was sent takes the request with it: gone is taken up too.
    return WaitUntil([&] { return gDrained || !IsWindow(window_); }, milliseconds);
}

bool App::WaitExit(int milliseconds, DWORD& exitCode) {
    if (!process_.hProcess) return false;
    // False when the process never started or is still running after the wait; exitCode is set
    // only on success.
    if (WaitForSingleObject(process_.hProcess, static_cast<DWORD>(milliseconds)) != WAIT_OBJECT_0) return false;
    return GetExitCodeProcess(process_.hProcess, &exitCode) != 0;
}

// A zero-length wait that times out means the process is still running; false when there is no
// process.
bool App::Running() const { return process_.hProcess && WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT; }

std::wstring WindowText(HWND window) {
    DWORD_PTR length = 0;
    // WM_GETTEXTLENGTH may report more than WM_GETTEXT copies, so the string is cut down to the
    // count actually returned.
    if (!SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return L"<no answer>";
    // One extra character for the terminating null that WM_GETTEXT writes.
    std::wstring text(length + 1, L'\0');
    DWORD_PTR got = 0;
    SendMessageTimeoutW(window, WM_GETTEXT, length + 1, reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 5000,
                        &got);
    text.resize(got);
    return text;
}

void SetWindowTextRemote(HWND window, const std::wstring& text) {
    DWORD_PTR ignored = 0;
    // The system marshals the WM_SETTEXT string, so a pointer into this process works for a window
    // in another.
    SendMessageTimeoutW(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG, 5000,
                        &ignored);
}

RECT ScreenRect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

RECT ClientRectOf(HWND control, HWND parent) {
    RECT r = ScreenRect(control);
    // Maps both corners, the two POINTs inside the RECT, from screen coordinates to the parent's
    // client coordinates.
    MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

void Key(WORD vk, bool shift, bool ctrl, bool alt) {
    std::vector<INPUT> inputs;
    // Modifiers go down before the key and come up in reverse order, all in one SendInput batch so
    // no other input is interleaved.
    if (shift) inputs.push_back(KeyInput(VK_SHIFT, false));
    if (ctrl) inputs.push_back(KeyInput(VK_CONTROL, false));
    if (alt) inputs.push_back(KeyInput(VK_MENU, false));
    inputs.push_back(KeyInput(vk, false));
    inputs.push_back(KeyInput(vk, true));
    if (alt) inputs.push_back(KeyInput(VK_MENU, true));
    if (ctrl) inputs.push_back(KeyInput(VK_CONTROL, true));
    if (shift) inputs.push_back(KeyInput(VK_SHIFT, true));
    SendInputs(inputs);
    TakenUp(KeyboardTarget());
}

void TypeText(const std::wstring& text) {
    std::vector<INPUT> inputs;
    for (wchar_t c : text) {
        INPUT in{};
        in.type = INPUT_KEYBOARD;
        // KEYEVENTF_UNICODE sends each UTF-16 unit itself in wScan with no virtual key, so the
        // text does not depend on the keyboard layout.
        in.ki.wScan = c;
        in.ki.dwFlags = KEYEVENTF_UNICODE;
        inputs.push_back(in);
        in.ki.dwFlags |= KEYEVENTF_KEYUP;
        inputs.push_back(in);
    }
    SendInputs(inputs);
    TakenUp(KeyboardTarget());
}

void ClickAt(POINT screen, bool twice, Then then) {
    // The target is taken from the point itself, before the mouse moves there.
    const HWND target = WindowFromPoint(screen);
    std::vector<INPUT> inputs{MouseInput(0, screen)};
    SendInputs(inputs);
    // With Then::Wait, it waits after the move and after each click; otherwise all input is sent
    // without waiting.
    if (then == Then::Wait) TakenUp(target);
    for (int i = 0; i < (twice ? 2 : 1); i++) {
        std::vector<INPUT> click{MouseInput(MOUSEEVENTF_LEFTDOWN, screen), MouseInput(MOUSEEVENTF_LEFTUP, screen)};
        SendInputs(click);
        if (then == Then::Wait) TakenUp(target);
    }
}

void ClickCentre(HWND window, Then then) {
    const RECT r = ScreenRect(window);
    ClickAt(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, false, then);
}

void Drag(POINT from, POINT to) {
    // The window that was pressed holds the mouse until the button is let go.
    const HWND target = WindowFromPoint(from);
    std::vector<INPUT> down{MouseInput(0, from), MouseInput(MOUSEEVENTF_LEFTDOWN, from)};
    SendInputs(down);
    TakenUp(target);
    for (int step = 1; step <= 5; step++) {
        std::vector<INPUT> move{
            MouseInput(0, POINT{from.x + (to.x - from.x) * step / 5, from.y + (to.y - from.y) * step / 5})};
        SendInputs(move);
        TakenUp(target);
    }
    std::vector<INPUT> up{MouseInput(MOUSEEVENTF_LEFTUP, to)};
    SendInputs(up);
    TakenUp(target);
}

std::vector<uint8_t> Capture(const RECT& r) {
    const int width = r.right - r.left;
    const int height = r.bottom - r.top;
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height makes the DIB top-down, so row 0 of the buffer is the top of the
    // rectangle.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY);
    // Ensures the BitBlt has finished before the bits are read.
    GdiFlush();
    const auto* px = static_cast<const uint8_t*>(bits);
    for (size_t i = 0; i < static_cast<size_t>(width) * static_cast<size_t>(height); i++) {
        // 32-bit DIB pixels are stored as blue, green, red and an unused byte; this reorders them
        // to RGB and drops the fourth byte.
        rgb[i * 3] = px[i * 4 + 2];
        rgb[i * 3 + 1] = px[i * 4 + 1];
        rgb[i * 3 + 2] = px[i * 4];
    }
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return rgb;
}

COLORREF PixelAt(const std::vector<uint8_t>& rgb, const RECT& r, int x, int y) {
    const int width = r.right - r.left;
    const size_t i =
        (static_cast<size_t>(y - r.top) * static_cast<size_t>(width) + static_cast<size_t>(x - r.left)) * 3;
    // x and y are screen coordinates, not offsets into the capture; points outside the rectangle
    // give CLR_INVALID.
    if (x < r.left || y < r.top || x >= r.right || y >= r.bottom) return CLR_INVALID;
    return RGB(rgb[i], rgb[i + 1], rgb[i + 2]);
}

bool SaveCapture(const RECT& r, const std::wstring& name) {
    return WritePng(ArtifactPath(name), r.right - r.left, r.bottom - r.top, Capture(r));
}

int CountProcesses(const wchar_t* name) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    // Returns -1 if the snapshot fails; the name is compared case-insensitively with each
    // executable file name.
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL ok = Process32FirstW(snapshot, &entry); ok; ok = Process32NextW(snapshot, &entry)) {
        if (lstrcmpiW(entry.szExeFile, name) == 0) count++;
    }
    CloseHandle(snapshot);
    return count;
}

std::vector<std::wstring> FilesIn(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    HANDLE find = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        // Lists only files, not folders, and does not recurse.
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(data.cFileName);
    } while (FindNextFileW(find, &data));
    FindClose(find);
    return names;
}

std::string ReadFileBytes(const std::wstring& path) {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    std::string bytes;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
    CloseHandle(file);
    return bytes;
}

std::wstring FromUtf8(const std::string& s) {
    // The first call measures and the second converts; empty input gives n = 0 and an empty
    // string.
    const int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}
