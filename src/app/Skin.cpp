/*
 * Skins this thread's standard controls (push, check and radio buttons, group boxes, edit boxes,
 * drop-down combo boxes with their lists, and up-down controls) by subclassing each one with
 * SkinProc and painting it in a scheme's colours through the SkinPaint helpers. SkinControls first
 * removes any earlier skin. It then stores the scheme in thread-local state, attaches to every
 * window the thread already has, and installs a CBT hook so that controls created later are
 * attached as they are created. Each attached control gets a heap Skinned record. The record is
 * reachable both as the subclass data and through the thread's map; RemoveSkin and IsSkinned look
 * it up in the map. Buttons are painted whole by HandleButton, while for the other kinds
 * HandleFramed lets the control paint itself and then draws only its frame.
 */
#include "app/Skin.h"

#include <commctrl.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/GdiOwners.h"
#include "app/SkinPaint.h"

namespace {

// The same id goes to SetWindowSubclass in Attach and to RemoveWindowSubclass in Release; the
// removal finds the subclass only by this id together with SkinProc.
constexpr UINT_PTR kSubclassId = 0x534B494E;  // "SKIN"

// The kind picks the handler in SkinProc: the four button kinds go to HandleButton, and the rest
// go to HandleFramed.
enum class Kind { PushButton, CheckBox, RadioButton, GroupBox, Edit, ComboBox, ComboList, UpDown };

// Per control. Freed when the control lets go of the skin, but only once no call of the skin's
// procedure for it is still running: a click can destroy the very window whose message it is in.
struct Skinned {
    Kind kind;
    // Set by the first mouse move over the control and cleared by WM_MOUSELEAVE, which TrackLeave
    // asks the system to send.
    bool hot = false;
    // The number of SkinProc calls for this window still on the stack; a message sent while
    // another is being handled raises it above 1.
    int depth = 0;
    // Set by Release. The record is then deleted by whichever sees depth 0 first: Release itself,
    // or the outermost SkinProc call as it returns.
    bool detached = false;
};

// 0 means no skin. While it is 0, CbtProc attaches nothing.
thread_local int tScheme = 0;
// Installed by SkinControls after the existing windows are attached, and unhooked by RemoveSkin.
thread_local HHOOK tHook = nullptr;
// The skinned controls of this thread (the import library has no GetWindowSubclass).
thread_local std::unordered_map<HWND, Skinned*> tSkinned;

std::wstring ClassName(HWND hwnd) {
    // The zero-filled buffer keeps the name terminated even when GetClassNameW fails; longer names
    // are cut to 63 characters.
    wchar_t name[64] = {};
    GetClassNameW(hwnd, name, 64);
    std::wstring s = name;
    // A versioned class name ("6.0.x.y!Button") is matched by its base name.
    const size_t bang = s.rfind(L'!');
    return bang == std::wstring::npos ? s : s.substr(bang + 1);
}

bool SameName(const std::wstring& a, const wchar_t* b) { return lstrcmpiW(a.c_str(), b) == 0; }

// Buttons with a bitmap or icon style are left to the system, because the caption built here is
// text only. Push-like check and radio boxes are painted as push buttons; for example,
// BS_AUTOCHECKBOX with BS_PUSHLIKE gives PushButton.
std::optional<Kind> ButtonKind(DWORD style) {
    if (style & (BS_BITMAP | BS_ICON)) return std::nullopt;
    const bool pushLike = style & BS_PUSHLIKE;
    switch (style & BS_TYPEMASK) {
        case BS_PUSHBUTTON:
        case BS_DEFPUSHBUTTON: return Kind::PushButton;
        case BS_CHECKBOX:
        case BS_AUTOCHECKBOX:
        case BS_3STATE:
        case BS_AUTO3STATE: return pushLike ? Kind::PushButton : Kind::CheckBox;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return pushLike ? Kind::PushButton : Kind::RadioButton;
        case BS_GROUPBOX: return Kind::GroupBox;
        default: return std::nullopt;  // owner-drawn, user buttons, split buttons, command links
    }
}

// A null window counts as not simple, so a list without a parent or owner passes this test.
bool IsSimpleCombo(HWND hwnd) {
    return hwnd && SameName(ClassName(hwnd), L"ComboBox") && (GetWindowLongPtrW(hwnd, GWL_STYLE) & 3) == CBS_SIMPLE;
}

// Style and parent are arguments so that CbtProc can pass them from the creation data. Edit boxes
// inside an IP address control, simple combo boxes and the lists of simple combo boxes stay
// unskinned.
std::optional<Kind> KindOf(HWND hwnd, DWORD style, HWND parent) {
    const std::wstring name = ClassName(hwnd);
    if (SameName(name, L"Button")) return ButtonKind(style);
    if (SameName(name, L"Edit")) {
        if (parent && SameName(ClassName(parent), L"SysIPAddress32")) return std::nullopt;
        return Kind::Edit;
    }
    if (SameName(name, L"ComboBox")) {
        if ((style & 3) == CBS_SIMPLE) return std::nullopt;
        return Kind::ComboBox;
    }
    if (SameName(name, L"ComboLBox")) {
        if (IsSimpleCombo(parent) || IsSimpleCombo(GetWindow(hwnd, GW_OWNER))) return std::nullopt;
        return Kind::ComboList;
    }
    if (SameName(name, L"msctls_updown32")) return Kind::UpDown;
    return std::nullopt;
}

// For windows that already exist: the current style and parent are read from the window.
std::optional<Kind> KindOf(HWND hwnd) {
    return KindOf(hwnd, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), GetParent(hwnd));
}

LRESULT CALLBACK SkinProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data);

// Null when the window has no skin on this thread.
Skinned* SkinOf(HWND hwnd) {
    const auto found = tSkinned.find(hwnd);
    return found == tSkinned.end() ? nullptr : found->second;
}

// Lets go of the skin of hwnd; its state goes once no call for it is running.
void Release(HWND hwnd, Skinned* skin) {
    // The subclass is removed and the map entry erased before the record can go, so SkinOf no
    // longer finds it, and a later Attach to a reused handle makes a fresh record.
    RemoveWindowSubclass(hwnd, SkinProc, kSubclassId);
    tSkinned.erase(hwnd);
    skin->detached = true;
    if (skin->depth == 0) delete skin;
}

void Attach(HWND hwnd, Kind kind) {
    // Attaching twice is a no-op, so a control reached both by the hook and by the walk in
    // SkinControls keeps one record.
    if (SkinOf(hwnd)) return;
    auto* skin = new Skinned{kind};
    if (!SetWindowSubclass(hwnd, SkinProc, kSubclassId, reinterpret_cast<DWORD_PTR>(skin))) {
        delete skin;
        return;
    }
    // The map entry is added only once the subclass is in place, so the map never holds a window
    // that SkinProc does not see.
    tSkinned[hwnd] = skin;
}

void Detach(HWND hwnd) {
    if (Skinned* skin = SkinOf(hwnd)) Release(hwnd, skin);
}

void RedrawAll(HWND hwnd) {
    // Erases and repaints the frame and every child, so the new or removed skin shows at once.
    RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN);
}

BOOL CALLBACK CollectChild(HWND child, LPARAM list) {
    // Enumeration can reach children owned by other threads; only this thread's are kept, because
    // tSkinned and the hook belong to this thread.
    if (GetWindowThreadProcessId(child, nullptr) == GetCurrentThreadId()) {
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
    }
    return TRUE;
}

BOOL CALLBACK CollectTop(HWND top, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(top);
    EnumChildWindows(top, CollectChild, list);
    return TRUE;
}

// Every window of this thread: its top-level windows and their descendants on this thread.
std::vector<HWND> ThreadWindows() {
    std::vector<HWND> windows;
    EnumThreadWindows(GetCurrentThreadId(), CollectTop, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// Combo boxes that exist before SkinControls runs reach their list only through this call.
void AttachWithList(HWND hwnd, Kind kind) {
    Attach(hwnd, kind);
    if (kind != Kind::ComboBox) return;
    // The list of a drop-down combo box is not a child of any window of ours.
    COMBOBOXINFO info{};
    info.cbSize = sizeof info;
    if (GetComboBoxInfo(hwnd, &info) && info.hwndList) Attach(info.hwndList, Kind::ComboList);
}

LRESULT CALLBACK CbtProc(int code, WPARAM wParam, LPARAM lParam) {
    // Runs before each window of this thread is created. The kind is decided from the style and
    // parent in the creation data.
    if (code == HCBT_CREATEWND && tScheme != 0) {
        HWND hwnd = reinterpret_cast<HWND>(wParam);
        const CREATESTRUCTW& create = *reinterpret_cast<CBT_CREATEWNDW*>(lParam)->lpcs;
        if (auto kind = KindOf(hwnd, static_cast<DWORD>(create.style), create.hwndParent)) Attach(hwnd, *kind);
    }
    // Every code is passed on, so window creation goes ahead unchanged.
    return CallNextHookEx(tHook, code, wParam, lParam);
}

// ---- painting ------------------------------------------------------------------------------------

COLORREF ParentBackground(HWND hwnd, HDC dc, UINT message) {
    HWND parent = GetParent(hwnd);
    // The parent is asked for its colour brush the way the control itself would ask. Its colour is
    // used only for a solid brush; any other brush, or no parent, gives the button face colour.
    HBRUSH brush = parent ? reinterpret_cast<HBRUSH>(SendMessageW(parent, message, reinterpret_cast<WPARAM>(dc),
                                                                  reinterpret_cast<LPARAM>(hwnd)))
                          : nullptr;
    LOGBRUSH info{};
    if (brush && GetObjectW(brush, sizeof info, &info) == sizeof info && info.lbStyle == BS_SOLID) return info.lbColor;
    return GetSysColor(COLOR_BTNFACE);
}

std::wstring WindowTextOf(HWND hwnd) {
    const int length = GetWindowTextLengthW(hwnd);
    // One extra character for the terminator; the string is then trimmed to what GetWindowTextW
    // actually copied, and a failure leaves it empty.
    std::wstring text(static_cast<size_t>(std::max(length, 0)) + 1, L'\0');
    const int got = GetWindowTextW(hwnd, text.data(), length + 1);
    text.resize(static_cast<size_t>(std::max(got, 0)));
    return text;
}

Caption ButtonCaption(HWND hwnd, const std::wstring& text, DWORD style, bool push) {
    Caption caption;
    caption.text = text;
    caption.font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0));
    const DWORD horizontal = style & (BS_LEFT | BS_RIGHT | BS_CENTER);
    // BS_CENTER is BS_LEFT|BS_RIGHT (0x300), so the masked value is compared whole rather than bit
    // by bit. A push button with none of these styles is centred, and a check box is left-aligned.
    caption.format = horizontal == BS_LEFT             ? DT_LEFT
                     : horizontal == BS_RIGHT          ? DT_RIGHT
                     : horizontal == BS_CENTER || push ? DT_CENTER
                                                       : DT_LEFT;
    caption.format |= (style & BS_MULTILINE) ? DT_WORDBREAK : DT_SINGLELINE;
    const DWORD vertical = style & (BS_TOP | BS_BOTTOM | BS_VCENTER);
    // BS_VCENTER is BS_TOP|BS_BOTTOM, so both bits set, or neither, gives 0, which means centred.
    caption.vertical = vertical == BS_TOP ? -1 : vertical == BS_BOTTOM ? 1 : 0;
    return caption;
}

void PaintButtonLook(HWND hwnd, const Skinned& skin, Kind kind, HDC dc) {
    RECT area;
    GetClientRect(hwnd, &area);
    const SkinColours colours = SchemeColours(tScheme);
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
    const LRESULT buttonState = SendMessageW(hwnd, BM_GETSTATE, 0, 0);
    // The state bits come from the window, the hover flag, BM_GETSTATE and the focus; group boxes
    // and check boxes take their background from WM_CTLCOLORSTATIC, and push buttons from
    // WM_CTLCOLORBTN.
    unsigned state = 0;
    if (!IsWindowEnabled(hwnd)) state |= kSkinDisabled;
    if (skin.hot) state |= kSkinHot;
    if (buttonState & BST_PUSHED) state |= kSkinPressed;
    if (GetFocus() == hwnd) state |= kSkinFocused;
    if (buttonState & BST_CHECKED) state |= kSkinChecked;
    if (buttonState & BST_INDETERMINATE) state |= kSkinMixed;
    const std::wstring text = WindowTextOf(hwnd);
    switch (kind) {
        case Kind::GroupBox: {
            Caption caption = ButtonCaption(hwnd, text, style, false);
            PaintGroupBox(dc, area, colours, caption, state, ParentBackground(hwnd, dc, WM_CTLCOLORSTATIC));
            break;
        }
        case Kind::CheckBox:
        case Kind::RadioButton: {
            Caption caption = ButtonCaption(hwnd, text, style, false);
            PaintCheckButton(dc, area, colours, caption, state, kind == Kind::RadioButton, (style & BS_LEFTTEXT) != 0,
                             ParentBackground(hwnd, dc, WM_CTLCOLORSTATIC));
            break;
        }
        default: {
            Caption caption = ButtonCaption(hwnd, text, style, true);
            PaintPushButton(dc, area, colours, caption, state, ParentBackground(hwnd, dc, WM_CTLCOLORBTN));
            break;
        }
    }
}

// Paints through a memory bitmap so that the control never shows half-drawn.
void PaintButtonBuffered(HWND hwnd, const Skinned& skin, Kind kind, HDC target) {
    RECT area;
    GetClientRect(hwnd, &area);
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    // A control of zero size draws nothing. If the memory bitmap cannot be made, the look is
    // painted straight onto the target.
    if (width <= 0 || height <= 0) return;
    DoubleBuffer buffer(target, width, height);
    if (!buffer) {
        PaintButtonLook(hwnd, skin, kind, target);
        return;
    }
    PaintButtonLook(hwnd, skin, kind, buffer.Dc());
    buffer.CopyTo(target);
}

unsigned EditState(HWND hwnd, const Skinned& skin) {
    unsigned state = 0;
    if (!IsWindowEnabled(hwnd)) state |= kSkinDisabled;
    if (GetFocus() == hwnd) state |= kSkinFocused;
    if (skin.hot) state |= kSkinHot;
    return state;
}

// The frame of an edit box (window coordinates), of a combo box (client coordinates), or the thin
// line around a list or an up-down control.
void PaintFrameLook(HWND hwnd, const Skinned& skin, HDC dc) {
    const SkinColours colours = SchemeColours(tScheme);
    RECT area;
    // Edit boxes and lists have their frame outside the client area, so their rectangle is the
    // whole window placed at origin 0; the other kinds use client coordinates.
    if (skin.kind == Kind::Edit || skin.kind == Kind::ComboList) {
        RECT window;
        GetWindowRect(hwnd, &window);
        area = RECT{0, 0, window.right - window.left, window.bottom - window.top};
    } else {
        GetClientRect(hwnd, &area);
    }
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
    switch (skin.kind) {
        case Kind::Edit:
            // An edit box with neither a client edge nor a border gets no frame drawn.
            if (exStyle & WS_EX_CLIENTEDGE) {
                PaintEditFrame(dc, area, colours, EditState(hwnd, skin));
            } else if (GetWindowLongPtrW(hwnd, GWL_STYLE) & WS_BORDER) {
                PaintThinFrame(dc, area, IsWindowEnabled(hwnd) ? colours.frame : colours.frameDisabled);
            }
            break;
        case Kind::ComboBox: PaintEditFrame(dc, area, colours, EditState(hwnd, skin)); break;
        default: PaintThinFrame(dc, area, IsWindowEnabled(hwnd) ? colours.frame : colours.frameDisabled); break;
    }
}

void PaintFrameNow(HWND hwnd, const Skinned& skin) {
    const bool windowArea = skin.kind == Kind::Edit || skin.kind == Kind::ComboList;
    // The DC must match the coordinates PaintFrameLook picks for the kind: the whole window for
    // edit boxes and lists, the client area for the rest.
    WindowDc dc(hwnd, windowArea ? WindowDc::WholeWindow : WindowDc::Client);
    if (!dc.Get()) return;
    PaintFrameLook(hwnd, skin, dc.Get());
}

void TrackLeave(HWND hwnd) {
    // The request lasts for one leave only; it is renewed each time hot is set again, which is on
    // the first move after a leave.
    TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
    TrackMouseEvent(&track);
}

// Messages after which the default button procedure may have drawn itself or changed its state, so
// HandleButton paints the skin again on top.
bool ChangesButtonLook(UINT message) {
    switch (message) {
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE:
        case WM_SETTEXT:
        case WM_SETFONT:
        case WM_STYLECHANGED:
        case WM_UPDATEUISTATE:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
        case WM_LBUTTONUP:
        case WM_KEYDOWN:
        case WM_KEYUP:
        case WM_CAPTURECHANGED:
        case BM_SETSTATE:
        case BM_SETCHECK:
        case BM_SETSTYLE: return true;
        default: return false;
    }
}

LRESULT HandleButton(HWND hwnd, Skinned& skin, UINT message, WPARAM wParam, LPARAM lParam) {
    // The style is read on every message, so a button whose style has changed since it was
    // attached falls back to its own painting.
    const auto kind = ButtonKind(static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)));
    if (!kind) return DefSubclassProc(hwnd, message, wParam, lParam);  // turned owner-drawn since
    switch (message) {
        case WM_PAINT: {
            PaintScope paint(hwnd);
            PaintButtonBuffered(hwnd, skin, *kind, paint.Dc());
            return 0;
        }
        case WM_PRINTCLIENT: PaintButtonLook(hwnd, skin, *kind, reinterpret_cast<HDC>(wParam)); return 0;
        // WM_PAINT covers the whole client area from the memory bitmap, so erasing first would
        // only show a flash of background.
        case WM_ERASEBKGND: return 1;
        case WM_MOUSEMOVE:
            // Group boxes never become hot.
            if (!skin.hot && *kind != Kind::GroupBox) {
                skin.hot = true;
                TrackLeave(hwnd);
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            break;
        case WM_MOUSELEAVE:
            skin.hot = false;
            InvalidateRect(hwnd, nullptr, FALSE);
            break;
    }
    const LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
    // The control may have drawn itself directly, or a click may have closed its window.
    if (ChangesButtonLook(message) && IsWindow(hwnd) && !skin.detached) {
        // RDW_UPDATENOW paints at once, covering whatever the default procedure just drew before
        // it can stay on screen.
        RedrawWindow(hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_NOCHILDREN);
    }
    return result;
}

// Where the client area lies in the window, for drawing a printed client area in its place.
POINT ClientOffset(HWND hwnd) {
    // For example, a window at (100,50) whose client origin lies at screen point (103,53) gives an
    // offset of (3,3).
    RECT window;
    GetWindowRect(hwnd, &window);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    return POINT{origin.x - window.left, origin.y - window.top};
}

// WM_PRINT of a control whose frame lies outside its client area: the system draws the frame (and
// scroll bars) if it can, the control its client area in its place, and the skin its frame over it.
// Each part is drawn with the DC as it was handed in, whatever the part before left set on it.
LRESULT PrintFramed(HWND hwnd, Skinned& skin, WPARAM wParam, LPARAM lParam) {
    HDC dc = reinterpret_cast<HDC>(wParam);
    if ((lParam & PRF_CHECKVISIBLE) && !IsWindowVisible(hwnd)) return 0;
    int saved = SaveDC(dc);
    // PRF_CLIENT and PRF_CHILDREN are taken out, so the default procedure draws only the
    // non-client part.
    const LRESULT result = DefSubclassProc(hwnd, WM_PRINT, wParam, lParam & ~(PRF_CLIENT | PRF_CHILDREN));
    RestoreDC(dc, saved);
    if (lParam & PRF_CLIENT) {
        saved = SaveDC(dc);
        const POINT offset = ClientOffset(hwnd);
        RECT client;
        GetClientRect(hwnd, &client);
        // The viewport is moved to the client origin and clipped to the client rectangle, so the
        // printed client area lands inside the frame and nowhere else.
        OffsetViewportOrgEx(dc, offset.x, offset.y, nullptr);
        IntersectClipRect(dc, client.left, client.top, client.right, client.bottom);
        if (lParam & PRF_ERASEBKGND) SendMessageW(hwnd, WM_ERASEBKGND, wParam, 0);
        SendMessageW(hwnd, WM_PRINTCLIENT, wParam, lParam);
        RestoreDC(dc, saved);
    }
    if (lParam & PRF_NONCLIENT) PaintFrameLook(hwnd, skin, dc);
    return result;
}

LRESULT HandleFramed(HWND hwnd, Skinned& skin, UINT message, WPARAM wParam, LPARAM lParam) {
    const bool windowArea = skin.kind == Kind::Edit || skin.kind == Kind::ComboList;
    switch (message) {
        case WM_MOUSEMOVE:
            // Only edit boxes become hot; combo boxes, lists and up-down controls keep one look
            // under the mouse.
            if (!skin.hot && skin.kind == Kind::Edit) {
                skin.hot = true;
                TrackLeave(hwnd);
                PaintFrameNow(hwnd, skin);
            }
            break;
        case WM_MOUSELEAVE:
            skin.hot = false;
            PaintFrameNow(hwnd, skin);
            break;
        case WM_PRINT:
            if (windowArea) return PrintFramed(hwnd, skin, wParam, lParam);
            break;
    }
    const LRESULT result = DefSubclassProc(hwnd, message, wParam, lParam);
    // The default procedure may have destroyed the window or let go of the skin; no frame is drawn
    // after that.
    if (!IsWindow(hwnd) || skin.detached) return result;
    switch (message) {
        // Frames are drawn after the default procedure, so the skin's frame lies over what the
        // control drew. Window-area frames are painted at once, while client frames invalidate the
        // control so that its WM_PAINT draws the frame again.
        case WM_NCPAINT:
            if (windowArea) PaintFrameNow(hwnd, skin);
            break;
        case WM_PAINT:
            if (!windowArea) PaintFrameNow(hwnd, skin);
            break;
        case WM_PRINTCLIENT:
            if (!windowArea) PaintFrameLook(hwnd, skin, reinterpret_cast<HDC>(wParam));
            break;
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
        case WM_ENABLE:
        case WM_STYLECHANGED:
            if (windowArea) {
                PaintFrameNow(hwnd, skin);
            } else {
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            break;
    }
    return result;
}

LRESULT CALLBACK SkinProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    auto* skin = reinterpret_cast<Skinned*>(data);
    // The skin is released before the message goes on; depth is not raised here, so the record
    // goes at once unless an outer call for this window is still running.
    if (message == WM_NCDESTROY) {
        Release(hwnd, skin);
        return DefSubclassProc(hwnd, message, wParam, lParam);
    }
    // The depth count brackets the handler, so a Release that happens during it only marks the
    // record and leaves the deletion to this call.
    skin->depth++;
    LRESULT result;
    switch (skin->kind) {
        case Kind::PushButton:
        case Kind::CheckBox:
        case Kind::RadioButton:
        case Kind::GroupBox: result = HandleButton(hwnd, *skin, message, wParam, lParam); break;
        default: result = HandleFramed(hwnd, *skin, message, wParam, lParam); break;
    }
    if (--skin->depth == 0 && skin->detached) delete skin;
    return result;
}

void RemoveSkin() {
    // The hook is removed first and whatever the scheme, so no control is attached while the skin
    // is being taken off.
    if (tHook) {
        UnhookWindowsHookEx(tHook);
        tHook = nullptr;
    }
    if (tScheme == 0) return;
    tScheme = 0;
    for (HWND hwnd : ThreadWindows()) {
        Skinned* skin = SkinOf(hwnd);
        if (!skin) continue;
        // A drop-down list is not a child of any window of this thread, so it is detached through
        // its combo box.
        if (skin->kind == Kind::ComboBox) {
            COMBOBOXINFO info{};
            info.cbSize = sizeof info;
            if (GetComboBoxInfo(hwnd, &info) && info.hwndList) Detach(info.hwndList);
        }
        Detach(hwnd);
        RedrawAll(hwnd);
    }
}

}  // namespace

void SkinControls(int scheme) {
    // Every call starts from no skin, so a change of scheme attaches every control afresh. A
    // scheme that IsSkinScheme rejects leaves the controls with their system look.
    RemoveSkin();
    if (!IsSkinScheme(scheme)) return;
    tScheme = scheme;
    for (HWND hwnd : ThreadWindows()) {
        if (auto kind = KindOf(hwnd)) {
            AttachWithList(hwnd, *kind);
            RedrawAll(hwnd);
        }
    }
    tHook = SetWindowsHookExW(WH_CBT, CbtProc, nullptr, GetCurrentThreadId());
}

int SkinScheme() { return tScheme; }

// True only for controls skinned on the calling thread, because the map is thread-local.
bool IsSkinned(HWND control) { return SkinOf(control) != nullptr; }
