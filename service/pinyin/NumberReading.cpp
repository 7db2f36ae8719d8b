/*
 * Turns runs of ASCII digits in a text into the Hanzi a Mandarin reader would say, leaving every
 * other character as it is. SpellNumbers walks the text once and, at each run of digits, tries in
 * order a date, comma-grouped thousands and a time of day. If none of these fit, it tries a
 * decimal, a year, a code, a long number, 两 before a measure word or a plain amount, with an
 * optional percent sign after. Amount and DigitByDigit do the spelling these cases need, and
 * TimePart and IsTime serve the time case.
 */
#include "NumberReading.h"

namespace {

// Indexed by digit value, so kDigits[d - U'0'] spells one ASCII digit; only '0' to '9' may be
// passed.
constexpr std::u32string_view kDigits = U"零一二三四五六七八九";
// The index is the place within a group of four: ones, tens, hundreds, thousands. Slot 0 is never
// appended, because Amount adds a small unit only above the ones.
constexpr char32_t kSmallUnits[] = {0, U'十', U'百', U'千'};  // within a group of four digits
// The index is the group counted from the right, so three groups (12 digits) are the most Amount
// spells as an amount; slot 0 is never used.
constexpr char32_t kBigUnits[] = {0, U'万', U'亿'};           // after each group

bool IsDigit(char32_t c) { return c >= U'0' && c <= U'9'; }
bool IsAsciiAlnum(char32_t c) { return IsDigit(c) || (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }

// Measure words after which 2 is said 两 (两个, 两点).
bool TakesLiang(char32_t c) {
    constexpr std::u32string_view kMeasures = U"个位只本次张件条天块种辆岁斤米点周名家双把台道首篇份瓶杯碗头匹间层";
    return kMeasures.find(c) != std::u32string_view::npos;
}

// The length of the run of ASCII digits that starts at at; 0 when text[at] is no digit or at is
// past the end.
size_t DigitsAt(std::u32string_view text, size_t at) {
    size_t end = at;
    while (end < text.size() && IsDigit(text[end])) ++end;
    return end - at;
}

// Minutes or seconds of a time: 05 → 零五, 30 → 三十, 00 → nothing.
std::u32string TimePart(std::u32string_view two, char32_t unit) {
    if (two == U"00") return {};
    // A leading zero is kept as 零 (05 → 零五), while other pairs go to Amount (30 → 三十, 10 → 十).
    std::u32string out = two[0] == U'0' ? U"零" + DigitByDigit(two.substr(1)) : Amount(two);
    return out + unit;
}

// Hours up to 24 and minutes below 60; anything else (a score of 3:75) is no time of day.
bool IsTime(std::u32string_view hours, std::u32string_view minutes) {
    // Hours come from one or two digits (8 or 08 → 8); the minutes are below 60 exactly when their
    // first digit is at most 5.
    const int h = hours.size() == 1 ? hours[0] - U'0' : (hours[0] - U'0') * 10 + (hours[1] - U'0');
    return h <= 24 && minutes[0] <= U'5';
}

}  // namespace

std::u32string DigitByDigit(std::u32string_view digits) {
    std::u32string out;
    for (char32_t d : digits) out += kDigits[d - U'0'];
    return out;
}

std::u32string Amount(std::u32string_view digits) {
    while (digits.size() > 1 && digits[0] == U'0') digits.remove_prefix(1);
    if (digits.size() > 12) return DigitByDigit(digits);
    if (digits == U"0") return U"零";
    std::u32string out;
    bool zeroPending = false, groupHasDigit = false;
    const size_t n = digits.size();
    for (size_t i = 0; i < n; ++i) {
        const int d = static_cast<int>(digits[i] - U'0');
        // place counts from the right: for 2026, the 2 is at place 3, which is group 0 and inGroup
        // 3, so it takes 千.
        const size_t place = n - 1 - i, inGroup = place % 4, group = place / 4;
        if (d == 0) {
            // A zero only marks 零 as owed before the next nonzero digit, and only once something
            // is written; trailing zeros are never spoken, so 2000 → 两千 and 1002 → 一千零二.
            zeroPending = !out.empty();
        } else {
            if (zeroPending) out += U'零';
            zeroPending = false;
            groupHasDigit = true;
            const bool leading = out.empty();
            if (leading && d == 1 && inGroup == 1) {
                // 十五, 十万: a leading ten is said without 一
            } else if (leading && d == 2 && (inGroup >= 2 || (inGroup == 0 && group > 0))) {
                out += U'两';
            } else {
                out += kDigits[d];
            }
            if (inGroup > 0) out += kSmallUnits[inGroup];
        }
        // Each group above the lowest adds its big unit only if it had a nonzero digit, so
        // 100000000 → 一亿 with no 万.
        if (inGroup == 0 && group > 0 && groupHasDigit) {
            out += kBigUnits[group];
            groupHasDigit = false;
        }
    }
    return out;
}

std::u32string SpellNumbers(std::u32string_view text) {
    std::u32string out;
    size_t i = 0;
    // Past the end this gives U'\0', which no test matches, so lookahead needs no bounds check.
    auto at = [&](size_t k) { return k < text.size() ? text[k] : U'\0'; };
    while (i < text.size()) {
        const char32_t c = text[i];
        // A minus sign before a number, not a dash between two words or numbers.
        if ((c == U'-' || c == U'−') && IsDigit(at(i + 1)) && (i == 0 || !IsAsciiAlnum(text[i - 1]))) {
            out += U'负';
            ++i;
            continue;
        }
        if (!IsDigit(c)) {
            out += c;
            ++i;
            continue;
        }
        // Digits that go on from letters belong to the word (yin2, MP3) and are passed on with it.
        if (i > 0 && IsAsciiAlnum(text[i - 1])) {
            while (i < text.size() && IsDigit(text[i])) out += text[i++];
            continue;
        }
        size_t end = i + DigitsAt(text, i);
        std::u32string whole(text.substr(i, end - i));
        // A date written 2026-12-12 or 2026/12/12.
        if (whole.size() == 4 && (at(end) == U'-' || at(end) == U'/')) {
            const char32_t dash = at(end);
            const size_t month = DigitsAt(text, end + 1);
            const size_t dayAt = end + 1 + month;
            const size_t day = at(dayAt) == dash ? DigitsAt(text, dayAt + 1) : 0;
            // month and day are digit counts of one or two, and the day needs the year's
            // separator: 2026-12-12 → 二零二六年十二月十二日, while 2026-12 falls through to the cases below.
            if (month >= 1 && month <= 2 && day >= 1 && day <= 2) {
                out += DigitByDigit(whole) + U'年' + Amount(text.substr(end + 1, month)) + U'月' +
                       Amount(text.substr(dayAt + 1, day)) + U'日';
                i = dayAt + 1 + day;
                continue;
            }
        }
        // Thousands separated by commas: 1,000,000.
        if (whole.size() <= 3) {
            // Every group after a comma must be exactly three digits, and joining stops at 12
            // digits: 1,000,000 → 1000000 → 一百万, while in 1,5 the comma and both numbers stay
            // apart.
            while (at(end) == U',' && DigitsAt(text, end + 1) == 3 && whole.size() < 12) {
                whole += text.substr(end + 1, 3);
                end += 4;
            }
        }
        // A time of day: 8:30, 08:30:15.
        if (whole.size() <= 2 && at(end) == U':' && DigitsAt(text, end + 1) == 2 &&
            IsTime(whole, text.substr(end + 1, 2))) {
            const std::u32string_view minutes = text.substr(end + 1, 2);
            size_t stop = end + 3;
            std::u32string seconds;
            if (at(stop) == U':' && DigitsAt(text, stop + 1) == 2) {
                seconds = TimePart(text.substr(stop + 1, 2), U'秒');
                stop += 3;
            }
            // An hour of 2 is 两 (2:15 → 两点十五分), and 00 minutes or seconds add nothing (8:00 → 八点).
            out +=
                (whole == U"2" || whole == U"02" ? U"两" : Amount(whole)) + U'点' + TimePart(minutes, U'分') + seconds;
            i = stop;
            continue;
        }
        std::u32string spoken;
        // A decimal reads its whole part as an amount and its fraction digit by digit: 3.14 →
        // 三点一四, 0.5 → 零点五.
        if (at(end) == U'.' && IsDigit(at(end + 1))) {
            const size_t fraction = DigitsAt(text, end + 1);
            spoken = Amount(whole) + U'点' + DigitByDigit(text.substr(end + 1, fraction));
            end += 1 + fraction;
        } else if (at(end) == U'年' && whole.size() >= 3) {
            spoken = DigitByDigit(whole);  // a year: 二零二六年
        } else if (whole.size() > 1 && whole[0] == U'0') {
            spoken = DigitByDigit(whole);  // a code or number with leading zeros: 007
        } else if (whole.size() >= 11) {
            spoken = DigitByDigit(whole);  // a telephone or account number
        } else if (whole == U"2" && TakesLiang(at(end))) {
            spoken = U"两";
        } else {
            spoken = Amount(whole);
        }
        // The percent sign is read in front of the number: 35% → 百分之三十五.
        if (at(end) == U'%' || at(end) == U'％') {
            out += U"百分之" + spoken;
            ++end;
        } else {
            out += spoken;
        }
        i = end;
    }
    return out;
}
