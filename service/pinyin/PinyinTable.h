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
    int cost = 0;         // -ln(share of the word among all words) * 100
    std::string reading;  // tone-numbered syllables, one per character, single spaces
  };

  // nullptr with a message naming the file and line when it is missing, cut short or malformed.
  static std::unique_ptr<PinyinTable> Load(const std::string& path, std::string& error);
  static std::unique_ptr<PinyinTable> Parse(std::string_view text, std::string& error);

  const Entry* Find(std::u32string_view word) const;
  size_t LongestWord() const { return longest_; }
  size_t Size() const { return entries_.size(); }

 private:
  std::unordered_map<std::u32string_view, Entry> entries_;
  std::u32string keys_;  // every word, end to end: the map's keys point into it
  size_t longest_ = 0;
};
