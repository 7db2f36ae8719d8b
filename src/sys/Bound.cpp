/*
 * Binds system functions by name on first use. BoundList.h is expanded three times: into a slot
 * enum, into a table of library and function names, and into one bound:: accessor per entry. Each
 * accessor reads its slot's cached address. When the slot is empty, it binds under the lock
 * through BindByName, which searches the libraries already loaded before loading new ones from the
 * system folder. ReleaseBoundLibraries clears every slot and frees the libraries, so later calls
 * bind again.
 */
#include "sys/Bound.h"

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "sys/SystemLibrary.h"
#include "util/Fatal.h"

namespace {

enum Slot {
#define TARVINEL_BOUND(library, name) k##name,
#include "sys/BoundList.h"
#undef TARVINEL_BOUND
    // Counts the entries, and so sizes both the name table and the address array.
    kSlotCount
};

struct Entry {
    const char* library;
    const char* function;
};

constexpr std::array<Entry, kSlotCount> kTable = {{
#define TARVINEL_BOUND(library, name) {library, #name},
#include "sys/BoundList.h"
#undef TARVINEL_BOUND
}};

constexpr std::array<const char*, 6> kDefaultLibraries = {
    "Kernel32.dll", "Gdi32.dll", "User32.dll", "Advapi32.dll", "Mpr.dll", "Shell32.dll",
};

struct LoadedLibrary {
    std::string name;
    ModuleOwner module;
};

// Never destroyed: freeing libraries from a static destructor at exit is unsafe, and shut-down frees
// them explicitly.
std::vector<LoadedLibrary>& Loaded() {
    static auto* loaded = new std::vector<LoadedLibrary>;
    return *loaded;
}

std::array<std::atomic<FARPROC>, kSlotCount>& Addresses() {
    // Zero-initialised, so every slot starts unbound.
    static std::array<std::atomic<FARPROC>, kSlotCount> addresses{};
    return addresses;
}

// Guards the loaded libraries and the writing of addresses; recursive, since a slot is bound through
// BindByName. Never destroyed, like the list.
std::recursive_mutex& BindLock() {
    static auto* lock = new std::recursive_mutex;
    return *lock;
}

HMODULE FindLoaded(const std::string& name) {
    for (const auto& l : Loaded())
        if (l.name == name) return l.module.Get();
    return nullptr;
}

FARPROC Lookup(const Text& library, const Text& function) {
    if (!library.Empty()) {
        // A named library is loaded once and kept even when the function is missing from it, so
        // the next lookup in it reuses the module.
        HMODULE m = FindLoaded(library.Str());
        if (!m) {
            ModuleOwner loaded = LoadSystemLibrary(library);
            if (!loaded) return nullptr;
            m = loaded.Get();
            Loaded().push_back({library.Str(), std::move(loaded)});
        }
        return GetProcAddress(m, function.CStr());
    }
    for (const char* name : kDefaultLibraries) {
        if (HMODULE m = FindLoaded(name)) {
            if (FARPROC p = GetProcAddress(m, function.CStr())) return p;
            continue;
        }
        ModuleOwner candidate = LoadSystemLibrary(name);
        if (!candidate) continue;
        // A default library that lacks the function is freed again when candidate goes out of
        // scope; only one that exports it joins the loaded list.
        if (FARPROC p = GetProcAddress(candidate.Get(), function.CStr())) {
            Loaded().push_back({name, std::move(candidate)});
            return p;
        }
    }
    return nullptr;
}

FARPROC Bound(Slot s) {
    std::atomic<FARPROC>& address = Addresses()[s];
    // Double-checked: the acquire load lets a bound address be used without the lock. After
    // locking, the slot is checked again, so two threads binding at once bind it only once.
    if (FARPROC p = address.load(std::memory_order_acquire)) return p;
    std::lock_guard<std::recursive_mutex> hold(BindLock());
    if (!address.load(std::memory_order_relaxed))
        address.store(BindByName(kTable[s].library, kTable[s].function), std::memory_order_release);
    return address.load(std::memory_order_relaxed);
}

template <typename F>
F As(FARPROC p) {
    // Passing through void* turns the generic FARPROC into the function's own pointer type.
    return reinterpret_cast<F>(reinterpret_cast<void*>(p));
}

}  // namespace

FARPROC BindByName(const Text& library, const Text& function) {
    // An empty function name goes straight to the fatal report without any lookup.
    if (!function.Empty()) {
        std::lock_guard<std::recursive_mutex> hold(BindLock());
        if (FARPROC p = Lookup(library, function)) return p;
    }
    FatalErrorMessage(BindFailureMessage(library, function));
}

Text BindFailureMessage(const Text& library, const Text& function) {
    // With no library named, the message names only the function.
    if (library.Empty())
        return Concat(
            "\xCE\xDE\xB7\xA8\xD5\xD2\xB5\xBD\xD6\xB8\xB6\xA8"
            "DLL"
            "\xBF\xE2\xCE\xC4\xBC\xFE\xD6\xD0\xB5\xC4\xCA\xE4\xB3\xF6\xC3\xFC\xC1\xEE\xA1\xB0",  // 无法找到指定DLL库文件中的输出命令“
            function, "\xA1\xB1");                                                               // ”
    return Concat(
        "\xCE\xDE\xB7\xA8\xD5\xD2\xB5\xBD\xD6\xB8\xB6\xA8"
        "DLL"
        "\xBF\xE2\xCE\xC4\xBC\xFE\xA1\xB0",  // 无法找到指定DLL库文件“
        library,
        "\xA1\xB1\xD6\xD0\xB5\xC4\xCA\xE4\xB3\xF6\xC3\xFC\xC1\xEE\xA1\xB0",  // ”中的输出命令“
        function, "\xA1\xB1");                                               // ”
}

void ReleaseBoundLibraries() {
    std::lock_guard<std::recursive_mutex> hold(BindLock());
    // The slots are cleared before the libraries are freed, so the next call to any accessor binds
    // afresh.
    for (auto& address : Addresses()) address.store(nullptr);
    Loaded().clear();
}

namespace bound {
// Each accessor returns its slot's address cast to the exact type of the system function it names.
#define TARVINEL_BOUND(library, name) \
    decltype(&::name) name() { return As<decltype(&::name)>(Bound(k##name)); }
#include "sys/BoundList.h"
#undef TARVINEL_BOUND
}  // namespace bound
