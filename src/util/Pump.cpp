/*
 * PumpEvents goes to the pump a test set, if any, and otherwise to the platform's function,
 * aborting when none was installed.
 */
#include "util/Pump.h"

#include "util/Seam.h"

namespace {
PumpFunction gPlatformPump = nullptr;
EventPump* gPump = nullptr;
}  // namespace

void PumpEvents() {
    if (gPump) {
        gPump->Pump();
    } else {
        Installed(gPlatformPump, "event pump")();
    }
}

EventPump* SetEventPumpForTesting(EventPump* pump) {
    EventPump* previous = gPump;
    gPump = pump;
    return previous;
}

void InstallPlatformPump(PumpFunction pump) { gPlatformPump = pump; }
