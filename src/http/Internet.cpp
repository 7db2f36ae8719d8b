/*
 * One seam holds the internet library: start-up installs the platform's, tests swap in their own,
 * and Internet() returns the current one.
 */
#include "http/Internet.h"

#include "util/Seam.h"

namespace {
Seam<InternetLibrary> gLibrary("internet library");
}

InternetLibrary& Internet() { return gLibrary.Get(); }

InternetLibrary* SetInternetLibraryForTesting(InternetLibrary* library) { return gLibrary.SetForTesting(library); }

void InstallPlatformInternetLibrary(InternetLibrary* library) { gLibrary.Install(library); }
