#include "util/Clock.h"

#include "util/Seam.h"

namespace {
ClockFunction gPlatformClock = nullptr;
ClockFunction gClock = nullptr;
}  // namespace

LocalTime ReadLocalClock() { return gClock ? gClock() : Installed(gPlatformClock, "clock")(); }

ClockFunction SetClockForTesting(ClockFunction clock) {
    ClockFunction previous = gClock;
    gClock = clock;
    return previous;
}

void InstallPlatformClock(ClockFunction clock) { gPlatformClock = clock; }
