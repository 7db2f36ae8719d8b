#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

// Words with their readings and costs, as the build makes them from the phrase lists (see
// make_table.cpp for the format). Read-only once loaded, so any number of threads may share it.
class PinyinTable {
  public:
    struct Entry {
        int cost = 0;              // -ln(share of the word among all words) * 100
        std::string_view reading;  // tone-numbered syllables, one per character, single spaces
    };

    // nullptr with a message naming the file and line when it is missing, cut short or malformed.
    static std::unique_ptr<PinyinTable> Load(const std::string& path, std::string& error);
    static std::unique_ptr<PinyinTable> Parse(std::string text, std::string& error);

    const Entry* Find(std::u32string_view word) const;
    size_t LongestWord() const { return longest_; }
    size_t Size() const { return entries_.size(); }

  private:
    // The map points into these two: the file as read (for the readings) and every word decoded,
    // end to end (for the keys). One allocation each instead of two per word keeps the start quick.
    std::string text_;
    std::u32string keys_;
    std::unordered_map<std::u32string_view, Entry> entries_;
    size_t longest_ = 0;
};
