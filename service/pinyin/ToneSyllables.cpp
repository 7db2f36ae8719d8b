/*
 * Validates tone-numbered pinyin and splits typed text into it, checking each space-separated
 * piece, gathered as lower-case UTF-8, with CountSyllables.
 */
#include "ToneSyllables.h"

#include "Utf32.h"

size_t CountSyllables(std::string_view reading) {
    size_t count = 0;
    size_t i = 0;
    while (i < reading.size()) {
        size_t letters = 0;
        while (i < reading.size()) {
            if (reading[i] >= 'a' && reading[i] <= 'z') {
                ++i, ++letters;
            } else if (reading.substr(i, 2) == "\xC3\xBC") {
                i += 2, ++letters;
            } else {
                break;
            }
        }
        // Each syllable needs letters then one digit 1-5: "hang" or "5" gives 0.
        if (letters == 0 || i >= reading.size() || reading[i] < '1' || reading[i] > '5') return 0;
        ++i, ++count;
        if (i == reading.size()) break;
        // Exactly one space between syllables and none at the end: "zhong1 guo2" gives 2, "ma1 "
        // gives 0.
        if (reading[i] != ' ' || i + 1 == reading.size()) return 0;
        ++i;
    }
    return count;
}

std::optional<std::vector<std::string>> TypedSyllables(std::u32string_view typed) {
    std::vector<std::string> syllables;
    std::string current;
    auto finish = [&] {
        if (current.empty()) return true;
        // Unspaced syllables fail here: "zhong1guo2" counts 0.
        if (CountSyllables(current) != 1) return false;
        syllables.push_back(std::move(current));
        current.clear();
        return true;
    };
    for (char32_t c : typed) {
        if (c == U' ' || c == U'\t' || c == U'\u3000') {
            if (!finish()) return std::nullopt;
            continue;
        }
        if (c >= U'A' && c <= U'Z') c += U'a' - U'A';
        if (c == U'v' || c == U'Ü') c = U'ü';
        // Six letters and a digit is the longest syllable (zhuang1); anything longer is no syllable.
        if (current.size() > 8) return std::nullopt;
        AppendUtf8(current, c);
    }
    // Text of spaces alone yields no syllables and so nullopt.
    if (!finish() || syllables.empty()) return std::nullopt;
    return syllables;
}
