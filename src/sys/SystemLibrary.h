// Loading a system library from the system folder alone. A DLL of the same name placed beside the
// program, or in the current directory, is never picked up in its place.
#pragma once

#include "sys/Owner.h"
#include "util/Text.h"

// Empty when the system folder holds no such library. Loads with LOAD_LIBRARY_SEARCH_SYSTEM32; where
// the system refuses that flag (Windows 7 before its 2011 loader update), by the full path in the
// system folder instead.
ModuleOwner LoadSystemLibrary(const Text& name);

// Replaces the LoadLibraryExW that LoadSystemLibrary calls, for tests (null restores it); returns the
// one it replaced.
using LoadLibraryExFunction = HMODULE(WINAPI*)(LPCWSTR name, HANDLE file, DWORD flags);
LoadLibraryExFunction SetLoadLibraryExForTesting(LoadLibraryExFunction load);
