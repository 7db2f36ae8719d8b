// Owners of the GDI and user objects the window makes for itself, and scoped uses of a device
// context: each release is written once, here, and happens when its owner leaves scope.
#pragma once

#include "sys/Owner.h"

using FontOwner = Owner<NullHandleTraits<HFONT, DeleteObject>>;
using PenOwner = Owner<NullHandleTraits<HPEN, DeleteObject>>;
using BrushOwner = Owner<NullHandleTraits<HBRUSH, DeleteObject>>;
using BitmapOwner = Owner<NullHandleTraits<HBITMAP, DeleteObject>>;
using IconOwner = Owner<NullHandleTraits<HICON, DestroyIcon>>;
// A menu not (yet) attached to a window; once attached, the window destroys it.
using MenuOwner = Owner<NullHandleTraits<HMENU, DestroyMenu>>;
using MemoryDcOwner = Owner<NullHandleTraits<HDC, DeleteDC>>;  // from CreateCompatibleDC

// An object selected into a DC for one scope; the one it replaced goes back at the end. Declare it
// after the owner of the object, so the object is deselected before it is deleted.
class SelectionScope {
  public:
    SelectionScope(HDC dc, HGDIOBJ object) : dc_(dc), old_(dc && object ? SelectObject(dc, object) : nullptr) {}
    ~SelectionScope() {
        if (old_) SelectObject(dc_, old_);
    }
    SelectionScope(const SelectionScope&) = delete;
    SelectionScope& operator=(const SelectionScope&) = delete;

  private:
    HDC dc_;
    HGDIOBJ old_;
};

// A window's DC, of its client area or of the whole window (frame included), released at the end.
class WindowDc {
  public:
    enum Area { Client, WholeWindow };
    WindowDc(HWND hwnd, Area area) : hwnd_(hwnd), dc_(area == WholeWindow ? GetWindowDC(hwnd) : GetDC(hwnd)) {}
    ~WindowDc() {
        if (dc_) ReleaseDC(hwnd_, dc_);
    }
    WindowDc(const WindowDc&) = delete;
    WindowDc& operator=(const WindowDc&) = delete;
    HDC Get() const { return dc_; }

  private:
    HWND hwnd_;
    HDC dc_;
};

// BeginPaint and EndPaint around one WM_PAINT.
class PaintScope {
  public:
    explicit PaintScope(HWND hwnd) : hwnd_(hwnd), dc_(BeginPaint(hwnd, &ps_)) {}
    ~PaintScope() { EndPaint(hwnd_, &ps_); }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;
    HDC Dc() const { return dc_; }
    const RECT& Dirty() const { return ps_.rcPaint; }

  private:
    HWND hwnd_;
    PAINTSTRUCT ps_{};
    HDC dc_;
};

// The double buffer: a memory DC with a bitmap the size of the area to paint selected into it. Paint
// into Dc(), then CopyTo the target; a buffer that could not be made is false, and the caller paints
// the target directly.
class DoubleBuffer {
  public:
    DoubleBuffer(HDC target, int width, int height)
        : width_(width),
          height_(height),
          dc_(CreateCompatibleDC(target)),
          bitmap_(dc_ ? CreateCompatibleBitmap(target, width, height) : nullptr),
          selection_(bitmap_ ? dc_.Get() : nullptr, bitmap_.Get()) {}
    explicit operator bool() const { return static_cast<bool>(bitmap_); }
    HDC Dc() const { return dc_.Get(); }
    void CopyTo(HDC target) const { BitBlt(target, 0, 0, width_, height_, dc_.Get(), 0, 0, SRCCOPY); }

  private:
    int width_;
    int height_;
    // In this order: the bitmap is deselected, then deleted, then the DC.
    MemoryDcOwner dc_;
    BitmapOwner bitmap_;
    SelectionScope selection_;
};
