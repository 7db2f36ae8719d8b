/*
 * Reads the local clock through a seam: the platform installs its clock at start-up, and tests may
 * swap it.
 */
#include "util/Clock.h"

#include "util/Seam.h"

namespace {
Seam<LocalTime()> gClock("clock");
}

LocalTime ReadLocalClock() { return gClock.Get()(); }

ClockFunction SetClockForTesting(ClockFunction clock) { return gClock.SetForTesting(clock); }

void InstallPlatformClock(ClockFunction clock) { gClock.Install(clock); }
