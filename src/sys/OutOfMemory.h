// Running out of memory ends Tarvinel through the fatal report, without a code, wherever the failed
// allocation was: in a handler, in the skin's painting or on the player's thread. Without this it
// would end in std::terminate, with no word to the user.
#pragma once

#include "util/Text.h"

// Installs the handler; start-up calls it once, before anything else allocates much.
void ReportOutOfMemoryAsFatal();

// The report's message: 内存不足.
Text OutOfMemoryMessage();

// For the few allocations that have an answer of their own to running out (a file too large to read
// is silence): within this scope, on this thread, a failed allocation throws std::bad_alloc again.
class AllocationMayFail {
  public:
    AllocationMayFail();
    ~AllocationMayFail();
    AllocationMayFail(const AllocationMayFail&) = delete;
    AllocationMayFail& operator=(const AllocationMayFail&) = delete;
};
