#include "sys/OutOfMemory.h"

#include <atomic>
#include <new>

#include "sys/Win.h"
#include "util/Fatal.h"

namespace {

// Given back before the report is made, so that the report itself finds the memory it needs.
constexpr size_t kReserveBytes = 64 * 1024;
char* gReserve = nullptr;

std::atomic<DWORD> gReportingThread{0};
thread_local int tMayFail = 0;

void OnOutOfMemory() {
    if (tMayFail > 0) throw std::bad_alloc();
    const DWORD self = GetCurrentThreadId();
    DWORD none = 0;
    if (!gReportingThread.compare_exchange_strong(none, self)) {
        // The report ran out of memory itself: end as it would have.
        if (none == self) ExitProcess(static_cast<UINT>(-1));
        // Another thread is showing the report, which ends the process.
        for (;;) Sleep(INFINITE);
    }
    delete[] gReserve;
    gReserve = nullptr;
    FatalErrorMessage(OutOfMemoryMessage());
}

}  // namespace

void ReportOutOfMemoryAsFatal() {
    if (!gReserve) gReserve = new char[kReserveBytes];
    std::set_new_handler(OnOutOfMemory);
}

Text OutOfMemoryMessage() { return "\xC4\xDA\xB4\xE6\xB2\xBB\xD7\xE3"; }  // 内存不足

AllocationMayFail::AllocationMayFail() { ++tMayFail; }
AllocationMayFail::~AllocationMayFail() { --tMayFail; }
