#pragma once

#include <istream>
#include <ostream>

#include "PinyinReader.h"

// --print-pinyin: one line of syllables for each line read (a CR before the newline is ignored).
void PrintPinyin(const PinyinReader& reader, std::istream& in, std::ostream& out);
