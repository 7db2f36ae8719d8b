#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "Lexicon.h"
#include "PinyinTable.h"

struct Word {
    size_t length = 0;                          // characters
    const PinyinTable::Entry* entry = nullptr;  // nullptr: a character the table does not know
    bool fromLexicon = false;
};

// Splits a run of Hanzi into words: the path of fewest words, and among those the most frequent
// one (the least sum of the table's costs). Words of the lexicon, if any, are taken wherever they
// stand, even where the table holds a longer word around them.
std::vector<Word> Segment(const PinyinTable& table, std::u32string_view hanzi, const Lexicon* lexicon = nullptr);
