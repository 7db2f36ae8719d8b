/*
 * Reports a platform seam never installed, then aborts.
 */
#include "util/Seam.h"

#include <cstdio>
#include <cstdlib>

void SeamMissing(const char* seam) {
    std::fprintf(stderr, "Tarvinel: the platform's %s was never installed (InstallPlatform)\n", seam);
    std::abort();
}
