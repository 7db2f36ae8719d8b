#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How many syllables a reading holds when it is lower-case pinyin syllables (ü allowed), each with
// one tone digit 1-5, separated by single spaces; 0 when it is not that.
size_t CountSyllables(std::string_view reading);

// Syllables typed by a person, as in "chong2 qing4": split at spaces (ASCII, tab or full width),
// lower-cased, v written as ü. nullopt when any of them is not one tone-numbered syllable.
std::optional<std::vector<std::string>> TypedSyllables(std::u32string_view typed);
