// The seams' platform sides are handed to the core once, at start-up, by the platform's
// InstallPlatform (platform/Platform.h): the core never calls up into a platform by name.
#pragma once

// Ends the process with a plain message: a program that forgot InstallPlatform must not run on.
[[noreturn]] void SeamMissing(const char* seam);

template <class T>
T* Installed(T* side, const char* seam) {
    if (!side) SeamMissing(seam);
    return side;
}
