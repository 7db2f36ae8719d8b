// Linked into every fuzz target: the platform's seams are handed over before the first input.
#include "platform/Platform.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    InstallPlatform();
    return 0;
}
