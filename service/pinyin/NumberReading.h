#pragma once

#include <string>
#include <string_view>

// Writes the numbers in a text as a Mandarin reader says them, in Hanzi, so that the dictionary
// reads them like any other word: years digit by digit (2026年 → 二零二六年), times (8:30 →
// 八点三十分), decimals with 点, percentages (35% → 百分之三十五), other integers as amounts
// (2026 → 两千零二十六). Digits must be ASCII already; everything else is left as it stands.
std::u32string SpellNumbers(std::u32string_view text);

// 0-9 as 零 一 二 ... one by one.
std::u32string DigitByDigit(std::u32string_view digits);
// An integer of up to 12 digits as an amount; longer ones digit by digit.
std::u32string Amount(std::u32string_view digits);
