/*
 * Loads the built pinyin table, a text file with a fixed header line, one line of WORD, COST and
 * READING separated by tabs for each word, and a closing "end N" line that gives the word count.
 * Parse keeps the whole file inside the table so that each reading is a view into it. It packs
 * every word into one UTF-32 buffer and builds the lookup map only once that buffer has stopped
 * growing. Load reads the file in binary and puts the path in front of any parse error. Find looks
 * a word up by its exact characters.
 */
#include "PinyinTable.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <vector>

#include "ToneSyllables.h"
#include "Utf32.h"

namespace {

constexpr std::string_view kHeader = "tarvinel-pinyin 1";

}  // namespace

std::unique_ptr<PinyinTable> PinyinTable::Load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the pinyin table " + path;
        return nullptr;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    auto table = Parse(bytes.str(), error);
    if (!table) error = "pinyin table " + path + ": " + error;
    return table;
}

std::unique_ptr<PinyinTable> PinyinTable::Parse(std::string file, std::string& error) {
    // Offsets into keys_ rather than views: keys_ grows, and may move its characters, as each word
    // is appended.
    struct Line {
        size_t keyAt, keyLength;
        int cost;
        std::string_view reading;
    };
    std::vector<Line> lines;
    auto table = std::make_unique<PinyinTable>();
    table->text_ = std::move(file);
    // The readings are views of this text, and they stay valid for the table's life because text_
    // is not changed after this.
    std::string_view text = table->text_;
    size_t number = 0;
    bool ended = false;
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        // Every line, the last included, must end in a newline; a file without a final newline is
        // taken as cut short.
        if (newline == std::string_view::npos) {
            error = "line " + std::to_string(number + 1) + " has no end (the file is cut short)";
            return nullptr;
        }
        const std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline + 1);
        ++number;
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return nullptr;
        };
        // Nothing, not even an empty line, may follow the end line.
        if (ended) return fail("text after the end line");
        if (number == 1) {
            if (line != kHeader) return fail("not a pinyin table (expected \"" + std::string(kHeader) + "\")");
            continue;
        }
        if (line.starts_with("end ")) {
            size_t count = 0;
            const auto [stop, status] = std::from_chars(line.data() + 4, line.data() + line.size(), count);
            // The count must be digits alone up to the end of the line, and it must equal the
            // number of word lines read.
            if (status != std::errc{} || stop != line.data() + line.size()) return fail("malformed end line");
            if (count != lines.size()) {
                return fail("the table says " + std::to_string(count) + " words but holds " +
                            std::to_string(lines.size()));
            }
            ended = true;
            continue;
        }
        const size_t tab1 = line.find('\t');
        // tab2 stays npos when there is no first tab, so a line with fewer than two tabs fails;
        // any further tabs become part of the reading.
        const size_t tab2 = tab1 == std::string_view::npos ? tab1 : line.find('\t', tab1 + 1);
        if (tab2 == std::string_view::npos) return fail("expected WORD, COST and READING separated by tabs");
        const std::u32string word = DecodeUtf8(line.substr(0, tab1));
        if (word.empty() || word.find(U'\uFFFD') != std::u32string::npos) return fail("the word is empty or not UTF-8");
        int cost = 0;
        const auto [stop, status] = std::from_chars(line.data() + tab1 + 1, line.data() + tab2, cost);
        // The cost must be a non-negative integer filling the whole field.
        if (status != std::errc{} || stop != line.data() + tab2 || cost < 0) return fail("the cost is not a number");
        const std::string_view reading = line.substr(tab2 + 1);
        if (CountSyllables(reading) != word.size()) return fail("expected one tone-numbered syllable per character");
        lines.push_back({table->keys_.size(), word.size(), cost, reading});
        table->keys_ += word;
    }
    // Only an empty file leaves number at 0; a file with lines but no end line fails at the next
    // check.
    if (number == 0) {
        error = "the file is empty";
        return nullptr;
    }
    if (!ended) {
        error = "no end line (the file is cut short)";
        return nullptr;
    }
    // Keys become views only here, after keys_ has its final size; a word given on two lines keeps
    // the later line's entry.
    table->entries_.reserve(lines.size());
    for (const Line& line : lines) {
        const std::u32string_view key(table->keys_.data() + line.keyAt, line.keyLength);
        table->entries_[key] = Entry{line.cost, line.reading};
        // longest_ ends as the most characters in any word.
        if (line.keyLength > table->longest_) table->longest_ = line.keyLength;
    }
    return table;
}

const PinyinTable::Entry* PinyinTable::Find(std::u32string_view word) const {
    const auto found = entries_.find(word);
    return found == entries_.end() ? nullptr : &found->second;
}
