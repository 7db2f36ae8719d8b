#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "PinyinTable.h"

struct Word {
    size_t length = 0;                          // characters
    const PinyinTable::Entry* entry = nullptr;  // nullptr: a character the table does not know
};

// Splits a run of Hanzi into words: the path of fewest words, and among those the most frequent
// one (the least sum of the table's costs).
std::vector<Word> Segment(const PinyinTable& table, std::u32string_view hanzi);
