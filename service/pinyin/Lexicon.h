#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "PinyinTable.h"

// An operator's own readings, one word a line: "重庆 chong2 qing4". Blank lines and lines that
// begin with # are skipped. A word is read so wherever it stands, even inside a longer word of the
// table, and exactly as written: the tone changes of 一 and 不 are not made in it.
class Lexicon {
  public:
    // nullptr with "line N: why" for the first bad line.
    static std::shared_ptr<const Lexicon> Parse(std::string_view text, std::string& error);
    // nullptr with a message that names the file.
    static std::shared_ptr<const Lexicon> Load(const std::string& path, std::string& error);

    const PinyinTable::Entry* Find(std::u32string_view word) const;
    size_t LongestWord() const { return longest_; }
    size_t Size() const { return entries_.size(); }

  private:
    // The map points into these; a deque keeps its elements where they are as it grows.
    std::deque<std::u32string> words_;
    std::deque<std::string> readings_;
    std::unordered_map<std::u32string_view, PinyinTable::Entry> entries_;
    std::unordered_map<std::u32string_view, size_t> lineOf_;
    size_t longest_ = 0;
};
