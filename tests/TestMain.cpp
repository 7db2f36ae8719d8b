// The test programs' main: the platform's seams are handed over first, as the program's own
// start-up does, then GoogleTest runs.
#include <gtest/gtest.h>

#include "platform/Platform.h"

int main(int argc, char** argv) {
    InstallPlatform();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
