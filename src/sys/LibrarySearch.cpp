#include "sys/LibrarySearch.h"

#include "sys/Win.h"

bool RestrictLibrarySearchToSystemFolder() {
    // Looked up by name: imported, a system without it would refuse to start the program at all.
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (!kernel) return false;
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
    using SetDllDirectoryFunction = BOOL(WINAPI*)(LPCWSTR);
    FARPROC p = GetProcAddress(kernel, "SetDefaultDllDirectories");
    if (p &&
        reinterpret_cast<SetDefaultDllDirectoriesFunction>(reinterpret_cast<void*>(p))(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        return true;
    }
    p = GetProcAddress(kernel, "SetDllDirectoryW");
    return p && reinterpret_cast<SetDllDirectoryFunction>(reinterpret_cast<void*>(p))(L"");
}
