#include "sys/SystemLibrary.h"

#include <string>

namespace {

LoadLibraryExFunction gLoad = ::LoadLibraryExW;

std::wstring SystemFolder() {
    std::wstring folder(MAX_PATH, L'\0');
    UINT n = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    if (n >= folder.size()) {
        folder.resize(n);
        n = GetSystemDirectoryW(folder.data(), static_cast<UINT>(folder.size()));
    }
    folder.resize(n < folder.size() ? n : 0);
    return folder;
}

}  // namespace

ModuleOwner LoadSystemLibrary(const Text& name) {
    if (name.Empty()) return ModuleOwner();
    // The system's own converter, not the bound one: binding needs this function first.
    int n = ::MultiByteToWideChar(936, 0, name.CStr(), -1, nullptr, 0);
    if (n <= 0) return ModuleOwner();
    std::wstring wide(static_cast<size_t>(n), L'\0');
    if (::MultiByteToWideChar(936, 0, name.CStr(), -1, wide.data(), n) != n) return ModuleOwner();
    wide.resize(static_cast<size_t>(n - 1));

    if (HMODULE m = gLoad(wide.c_str(), nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)) return ModuleOwner(m);
    if (GetLastError() != ERROR_INVALID_PARAMETER) return ModuleOwner();
    // The flag is not understood here. A full path picks the library itself; the altered search makes
    // the loader look for its own dependencies in the system folder too, not beside the program.
    const std::wstring folder = SystemFolder();
    if (folder.empty()) return ModuleOwner();
    return ModuleOwner(gLoad((folder + L"\\" + wide).c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
}

LoadLibraryExFunction SetLoadLibraryExForTesting(LoadLibraryExFunction load) {
    LoadLibraryExFunction previous = gLoad;
    gLoad = load ? load : ::LoadLibraryExW;
    return previous;
}
