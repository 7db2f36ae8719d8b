/*
 * Gives the native build's local time, turning tm's years since 1900 and zero-based months into
 * calendar values.
 */
#include <time.h>

#include "platform/Platform.h"

LocalTime PlatformLocalClock() {
    time_t now = time(nullptr);
    struct tm t {};
    localtime_r(&now, &t);
    return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}
