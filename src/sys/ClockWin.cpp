/*
 * Reads the local wall-clock time from Windows as a LocalTime, to the second.
 */
#include "sys/Win.h"
#include "platform/Platform.h"

LocalTime PlatformLocalClock() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
}
