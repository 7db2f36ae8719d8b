// System functions bound by name. Each is looked up the first time it is called and its address kept;
// the libraries stay loaded until ReleaseBoundLibraries, which start-up's counterpart calls at
// shut-down. Libraries are loaded from the system folder only, never from beside the program. A
// library or function that cannot be found ends the program through the fatal report. The player's
// thread binds too, so binding and releasing take a lock; a bound address is read without one.
//
// Names and captions pass through W functions; the internet library's A functions see only ASCII.
#pragma once

#include "sys/Win.h"

#include <mmsystem.h>
#include <mmreg.h>
#include <msacm.h>
#include <urlmon.h>
#include <wininet.h>

#include "util/Text.h"

// bound::Name() is the address of the system's Name, with its own type (see BoundList.h).
namespace bound {
#define TARVINEL_BOUND(library, name) decltype(&::name) name();
#include "sys/BoundList.h"
#undef TARVINEL_BOUND
}  // namespace bound

// Frees every library bound so far; a bound function called afterwards is looked up again.
void ReleaseBoundLibraries();

// The address of function in library, the library being loaded (once) from the system folder. The
// empty library name tries Kernel32.dll, Gdi32.dll, User32.dll, Advapi32.dll, Mpr.dll and
// Shell32.dll in turn and keeps the first that exports the function. Ends through the fatal report
// when nothing is found.
FARPROC BindByName(const Text& library, const Text& function);

// The fatal report's message for a function that could not be bound.
Text BindFailureMessage(const Text& library, const Text& function);
