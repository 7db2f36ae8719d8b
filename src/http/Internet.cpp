#include "http/Internet.h"

#include "util/Seam.h"

namespace {
InternetLibrary* gPlatformLibrary = nullptr;
InternetLibrary* gLibrary = nullptr;
}  // namespace

InternetLibrary& Internet() { return gLibrary ? *gLibrary : *Installed(gPlatformLibrary, "internet library"); }

InternetLibrary* SetInternetLibraryForTesting(InternetLibrary* library) {
    InternetLibrary* previous = gLibrary;
    gLibrary = library;
    return previous;
}

void InstallPlatformInternetLibrary(InternetLibrary* library) { gPlatformLibrary = library; }
