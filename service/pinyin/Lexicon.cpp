/*
 * Parses an operator's lexicon text line by line into a map from a Hanzi word to its space-joined
 * reading, stopping at the first bad line with a message that gives its number. The words and
 * readings live in deques and the maps hold views of them, so the views stay valid as entries are
 * added. Load reads a file in binary and hands its bytes to Parse. Find is an exact-match lookup
 * that gives nullptr for an unknown word.
 */
#include "Lexicon.h"

#include <fstream>
#include <sstream>
#include <vector>

#include "Hanzi.h"
#include "ToneSyllables.h"
#include "Utf32.h"

std::shared_ptr<const Lexicon> Lexicon::Parse(std::string_view text, std::string& error) {
    auto lexicon = std::make_shared<Lexicon>();
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // Notepad's byte-order mark
    size_t number = 0;
    while (!text.empty()) {
        const size_t newline = text.find('\n');
        std::string_view line = text.substr(0, newline);
        // The last line may lack a newline and is still read.
        text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
        ++number;
        if (line.ends_with('\r')) line.remove_suffix(1);
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return nullptr;
        };
        const std::u32string decoded = DecodeUtf8(line);
        // Any U+FFFD in the decoded line is taken as bytes that were not UTF-8, and the whole
        // lexicon is refused.
        if (decoded.find(U'\uFFFD') != std::u32string::npos) return fail("not UTF-8");
        size_t begin = decoded.find_first_not_of(U" \t\u3000");
        // Leading ASCII or ideographic spaces are skipped; a line of only spaces, or one whose
        // first other character is #, holds no word.
        if (begin == std::u32string::npos || decoded[begin] == U'#') continue;
        size_t wordEnd = begin;
        while (wordEnd < decoded.size() && IsHanzi(decoded[wordEnd])) ++wordEnd;
        const std::u32string word = decoded.substr(begin, wordEnd - begin);
        // The word must be followed by a space, a tab, an ideographic space or the line's end, so
        // 重庆x fails here.
        if (word.empty() || (wordEnd < decoded.size() &&
                             std::u32string_view(U" \t\u3000").find(decoded[wordEnd]) == std::u32string_view::npos)) {
            return fail("expected a word of Han characters, then its syllables (重庆 chong2 qing4)");
        }
        const auto syllables = TypedSyllables(std::u32string_view(decoded).substr(wordEnd));
        if (!syllables) return fail("expected tone-numbered syllables after the word, such as chong2 qing4");
        // One syllable per character: 重庆 chong2 fails with 2 characters but 1 syllable.
        if (syllables->size() != word.size()) {
            const size_t count = syllables->size();
            return fail(EncodeUtf8(word) + " has " + std::to_string(word.size()) + " characters but " +
                        std::to_string(count) + (count == 1 ? " syllable" : " syllables"));
        }
        // A repeated word is refused with the line it first appeared on, which is all lineOf_ is
        // kept for.
        if (const auto seen = lexicon->lineOf_.find(word); seen != lexicon->lineOf_.end()) {
            return fail(EncodeUtf8(word) + " is already on line " + std::to_string(seen->second));
        }
        std::string reading;
        for (const std::string& syllable : *syllables) reading += (reading.empty() ? "" : " ") + syllable;
        const std::u32string& key = lexicon->words_.emplace_back(word);
        const std::string& stored = lexicon->readings_.emplace_back(std::move(reading));
        // Every lexicon word gets cost 0, and its key and reading are views of the deque elements
        // just added.
        lexicon->entries_[key] = PinyinTable::Entry{0, stored};
        lexicon->lineOf_[key] = number;
        if (key.size() > lexicon->longest_) lexicon->longest_ = key.size();
    }
    return lexicon;
}

std::shared_ptr<const Lexicon> Lexicon::Load(const std::string& path, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read the lexicon " + path;
        return nullptr;
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    auto lexicon = Parse(bytes.str(), error);
    // The path goes in front of Parse's "line N: why" message.
    if (!lexicon) error = "lexicon " + path + ": " + error;
    return lexicon;
}

const PinyinTable::Entry* Lexicon::Find(std::u32string_view word) const {
    const auto found = entries_.find(word);
    return found == entries_.end() ? nullptr : &found->second;
}
