#include "util/Seam.h"

#include <gtest/gtest.h>

#include "util/Clock.h"

namespace {

LocalTime NewYear() { return {2013, 1, 1, 0, 0, 0}; }
LocalTime Platform() { return {1999, 12, 31, 23, 59, 59}; }

TEST(SeamTest, TheTestStandInWinsUntilItIsTakenAway) {
    Seam<LocalTime()> clock("clock");
    clock.Install(&Platform);
    EXPECT_EQ(clock.Get()().year, 1999);
    EXPECT_EQ(clock.SetForTesting(&NewYear), nullptr);
    EXPECT_EQ(clock.Get()().year, 2013);
    EXPECT_EQ(clock.SetForTesting(nullptr), &NewYear);
    EXPECT_EQ(clock.Get()().year, 1999);
}

// A program that never called InstallPlatform stops with a plain message, not through a null call.
TEST(SeamDeathTest, AMissingPlatformSideEndsWithItsName) {
    Seam<LocalTime()> clock("clock");
    EXPECT_DEATH(clock.Get()(), "the platform's clock was never installed");
}

}  // namespace
