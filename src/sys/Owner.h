// Move-only owners of Windows handles: the handle is closed when its owner goes.
#pragma once

#include <utility>

#include "sys/Win.h"

// Holds at most one handle and closes it through Traits::Close when replaced or destroyed. The
// Traits' Invalid value means empty and is never closed. Moving leaves the source empty, so each
// handle keeps a single owner.
template <typename Traits>
class Owner {
  public:
    using Handle = typename Traits::Handle;

    Owner() = default;
    explicit Owner(Handle h) : h_(h) {}
    Owner(Owner&& o) noexcept : h_(std::exchange(o.h_, Traits::Invalid())) {}
    Owner& operator=(Owner&& o) noexcept {
        if (this != &o) Reset(std::exchange(o.h_, Traits::Invalid()));
        return *this;
    }
    Owner(const Owner&) = delete;
    Owner& operator=(const Owner&) = delete;
    ~Owner() { Reset(); }

    Handle Get() const { return h_; }
    explicit operator bool() const { return h_ != Traits::Invalid(); }
    // Gives up the handle without closing it; closing it then falls to the caller.
    Handle Release() { return std::exchange(h_, Traits::Invalid()); }
    // Closes the current handle, if any, before taking h; called with no argument it just empties
    // the owner.
    void Reset(Handle h = Traits::Invalid()) {
        if (h_ != Traits::Invalid()) Traits::Close(h_);
        h_ = h;
    }

  private:
    Handle h_ = Traits::Invalid();
};

// A handle that is null when there is none, closed by CloseFn.
template <typename H, auto CloseFn>
struct NullHandleTraits {
    using Handle = H;
    static Handle Invalid() { return nullptr; }
    static void Close(Handle h) { CloseFn(h); }
};

using ModuleTraits = NullHandleTraits<HMODULE, FreeLibrary>;
// FindFirstFile reports failure as INVALID_HANDLE_VALUE, and its handle is closed with FindClose
// rather than CloseHandle.
struct FindTraits {
    using Handle = HANDLE;
    static Handle Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(Handle h) { FindClose(h); }
};
struct FileTraits {  // CreateFile's failure value differs from the other kernel handles
    using Handle = HANDLE;
    static Handle Invalid() { return INVALID_HANDLE_VALUE; }
    static void Close(Handle h) { CloseHandle(h); }
};
using KernelHandleTraits = NullHandleTraits<HANDLE, CloseHandle>;
using WindowTraits = NullHandleTraits<HWND, DestroyWindow>;

using ModuleOwner = Owner<ModuleTraits>;
using FindOwner = Owner<FindTraits>;
using KernelHandle = Owner<KernelHandleTraits>;
using WindowOwner = Owner<WindowTraits>;
