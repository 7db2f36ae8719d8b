/*
 * Checks TimeText, which formats a day count as code page 936 year, month and day text, with hour,
 * minute and second fields. The day count runs from 1899-12-30 and carries the time of day as its
 * fraction, as an OLE date does. Expected strings are written in UTF-8 and passed through Gbk,
 * which swaps in the byte pairs for the six unit characters. The tests cover which fields are left
 * off, clamping to the years 100 to 9999, rounding to the second, MakeDateTime's mapping to the
 * day count, and Now reading through a replaceable clock.
 */
#include "util/DateTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

namespace {

// The expected texts are written in UTF-8 here and converted, so the table stays readable.
std::string Gbk(const std::string& utf8) {
    // Only the six characters of the date form occur.
    static const std::pair<const char*, const char*> kMap[] = {
        {"年", "\xC4\xEA"}, {"月", "\xD4\xC2"}, {"日", "\xC8\xD5"},
        {"时", "\xCA\xB1"}, {"分", "\xB7\xD6"}, {"秒", "\xC3\xEB"},
    };
    // Every occurrence of each mapped character is replaced. ASCII digits are the same in both
    // encodings and pass through unchanged.
    std::string out = utf8;
    for (auto [from, to] : kMap) {
        for (size_t at; (at = out.find(from)) != std::string::npos;) out.replace(at, strlen(from), to);
    }
    return out;
}

// Trailing zero fields are dropped, but a zero field before a non-zero one is kept. So 0:00:05
// prints 0时0分5秒, while 8:00:00 prints only 8时.
TEST(TimeTextTest, FieldsThatAreZeroAreLeftOff) {
    struct Case {
        int h, m, s;
        const char* expected;
    } cases[] = {
        {8, 46, 23, "2012年1月12日8时46分23秒"}, {8, 46, 0, "2012年1月12日8时46分"},
        {8, 0, 0, "2012年1月12日8时"},           {0, 0, 0, "2012年1月12日"},
        {0, 0, 5, "2012年1月12日0时0分5秒"},     {8, 0, 5, "2012年1月12日8时0分5秒"},
        {0, 5, 0, "2012年1月12日0时5分"},        {21, 9, 7, "2012年1月12日21时9分7秒"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TimeText(MakeDateTime({2012, 1, 12, c.h, c.m, c.s})).Str(), Gbk(c.expected));
    }
}

// Before the epoch the integer part picks the day and the fraction's size counts forward into it.
// For example, -1.25 is day -1, 1899-12-29, plus 0.25 × 24 = 6 hours.
TEST(TimeTextTest, RangeIsClampedAndSecondsRounded) {
    struct Case {
        double days;
        const char* expected;
    } cases[] = {
        {0, "1899年12月30日"},
        {2958465.0, "9999年12月31日"},
        {2958465.5, "9999年12月31日"},  // later than the last moment
        {1e300, "9999年12月31日"},
        {-657434.0, "100年1月1日"},
        {-657435.0, "100年1月1日"},
        {-1e300, "100年1月1日"},
        {-657434.5, "100年1月1日12时"},  // the fraction is the time of day, not a step back
        {-1.25, "1899年12月29日6时"},
        {-0.5, "1899年12月30日12时"},
        {1.0 + 0.4 / 86400, "1899年12月31日"},  // rounds down
        {1.0 + 0.6 / 86400, "1899年12月31日0时0分1秒"},
        {2.0 - 0.2 / 86400, "1900年1月1日"},         // rounds up across midnight
        {-2.0 - 86399.7 / 86400, "1899年12月29日"},  // the same before the epoch
        {40920.365544, "2012年1月12日8时46分23秒"},
    };
    // For example, 40920.365544 has a fraction of 0.365544 × 86400 ≈ 31583 s. That is 8 h (28800
    // s), 46 min (2760 s) and 23 s.
    for (const auto& c : cases) EXPECT_EQ(TimeText({c.days}).Str(), Gbk(c.expected)) << c.days;
    // The fraction 0.999988 is 86398.96 s, which rounds to 23:59:59. This is the longest form: a
    // four-digit year, two-digit fields and six two-byte unit characters make 26 bytes.
    EXPECT_LE(TimeText({2958464.999988}).Length(), 26);  // 9999年12月30日23时59分59秒
}

TEST(TimeTextTest, MakeDateTimeMatchesTheOleDate) {
    EXPECT_DOUBLE_EQ(MakeDateTime({1899, 12, 30, 0, 0, 0}).days, 0);
    // Noon on 1900-01-01 is two and a half days after the epoch day.
    EXPECT_DOUBLE_EQ(MakeDateTime({1900, 1, 1, 12, 0, 0}).days, 2.5);
    EXPECT_DOUBLE_EQ(MakeDateTime({1899, 12, 29, 6, 0, 0}).days, -1.25);
    EXPECT_DOUBLE_EQ(MakeDateTime({2012, 1, 12, 0, 0, 0}).days, 40920);
}

LocalTime FixedClock() { return {2012, 1, 12, 8, 46, 23}; }

// SetClockForTesting returns the clock it replaced so that clock can be put back. The real clock
// must then give whole seconds, within 1e-4 s of floating-point error.
TEST(TimeTextTest, NowReadsTheClockToTheSecond) {
    ClockFunction previous = SetClockForTesting(FixedClock);
    EXPECT_EQ(TimeText(Now()).Str(), Gbk("2012年1月12日8时46分23秒"));
    SetClockForTesting(previous);
    DateTime now = Now();
    double seconds = (now.days - std::floor(now.days)) * 86400;
    EXPECT_NEAR(seconds, std::round(seconds), 1e-4);
    EXPECT_GT(now.days, 45000);  // after 2023
}

}  // namespace
