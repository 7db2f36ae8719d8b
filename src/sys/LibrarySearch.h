// Where the process looks for libraries loaded without a full path.
#pragma once

// Limits every later load without a full path, ours and the system libraries' own, to the system
// folder, so that a DLL lying beside the program (a downloads folder) or in the current directory is
// never taken. Start-up calls it first. Where the system lacks SetDefaultDllDirectories (Windows 7
// without its 2011 loader update), it at least takes the current directory out of the search.
// Returns false when neither could be done.
bool RestrictLibrarySearchToSystemFolder();
