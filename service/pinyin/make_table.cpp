// Build-time tool: turns libpinyin's phrase lists into the service's reading table.
//
//   make_pinyin_table LIBPINYIN_DATA_DIR READINGS_TXT OUT [PINYIN_PRO_TSV]
//
// libpinyin ships phrases with the frequency of each phrase and of each of its pronunciations, but
// without tones. Tones come from ICU's Han-Latin transliteration (one reading per character, with
// its tone) and, for the other readings of polyphonic characters, from readings.txt beside this
// file, which also adds words whose tones no toneless list can tell (教书 jiao1, 东西 xi5).
// PINYIN_PRO_TSV, written by dump_pinyin_pro.mjs from the npm package pinyin-pro (MIT), adds the
// tones of every reading of each character and some four thousand words with their mainland
// readings, neutral tones included; the hand-kept readings still win over it.
//
// Output, UTF-8 text, read by PinyinTable:
//   tarvinel-pinyin 1
//   WORD<TAB>COST<TAB>SYLLABLE SYLLABLE...   (COST = -ln(frequency share) * 100, rounded)
//   end COUNT
#include <unicode/translit.h>
#include <unicode/normlzr.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Utf32.h"

namespace {

struct Item {
    std::u32string word;
    uint32_t unigram = 0;
    std::vector<std::string> toneless;  // most frequent pronunciation, one per character
};

// libpinyin splits a syllable into initial, medial and final (its ChewingKey); this spells them
// back as pinyin, with ü written out after n and l.
std::string Spell(uint16_t key) {
    static const char* const kInitials[] = {"",  "b", "c", "ch", "d", "f",  "h", "g", "k", "j", "m", "n",
                                            "l", "r", "p", "q",  "s", "sh", "t", "w", "x", "y", "z", "zh"};
    static const char* const kFinals[] = {"",   "a",   "ai", "an", "ang", "ao",  "e",  "ea", "ei",
                                          "en", "eng", "er", "ng", "o",   "ong", "ou", "in", "ing"};
    const unsigned initial = key & 31, medial = (key >> 5) & 3, final = (key >> 7) & 31;
    if (initial >= std::size(kInitials) || final >= std::size(kFinals)) return {};
    const std::string i = kInitials[initial], f = kFinals[final];
    if (i == "y") {
        if (medial == 3) return f.empty() ? "yu" : f == "en" ? "yun" : "yu" + f;
        if (medial == 1) return f.empty() ? "yi" : "y" + f;
        return "y" + f;
    }
    if (i == "w") return f.empty() ? "wu" : f == "ong" ? "weng" : "w" + f;  // 翁 is weng, never wong
    std::string m;
    if (medial == 1) {
        m = "i";
        if (f == "ou") return i + "iu";
        if (f == "en") return i + "in";
        if (f == "eng") return i + "ing";
    } else if (medial == 2) {
        m = "u";
        if (f == "ei") return i + "ui";
        if (f == "en") return i + "un";
    } else if (medial == 3) {
        const bool jqx = i == "j" || i == "q" || i == "x";
        m = jqx ? "u" : "ü";
        if (f == "en") return i + m + "n";
    }
    return i + m + f;
}

// One libpinyin phrase index file (a SubPhraseIndex inside a MemoryChunk): an 8-byte chunk
// header, the total frequency, three offsets, then the token index and the phrase items.
bool ReadPhraseIndex(const std::string& path, std::vector<Item>& items, uint64_t& total) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        if (at + 4 <= bytes.size()) std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    if (bytes.size() < 28) return false;
    const size_t base = 8;
    total += u32(base);
    const size_t indexBegin = base + u32(base + 4), contentBegin = base + u32(base + 8);
    const size_t contentEnd = base + u32(base + 12);
    if (indexBegin > contentBegin || contentBegin > contentEnd || contentEnd > bytes.size()) return false;
    for (size_t at = indexBegin; at + 4 < contentBegin; at += 4) {
        size_t p = contentBegin + u32(at);
        if (p + 6 > contentEnd) continue;
        const unsigned length = static_cast<unsigned char>(bytes[p]);
        const unsigned prons = static_cast<unsigned char>(bytes[p + 1]);
        Item item;
        item.unigram = u32(p + 2);
        p += 6;
        if (length == 0 || p + 4 * length > contentEnd) continue;
        for (unsigned k = 0; k < length; ++k) item.word += static_cast<char32_t>(u32(p + 4 * k));
        p += 4 * length;
        uint32_t best = 0;
        bool found = false;
        for (unsigned n = 0; n < prons && p + 2 * length + 4 <= contentEnd; ++n) {
            std::vector<std::string> syllables;
            for (unsigned k = 0; k < length; ++k) {
                uint16_t key;
                std::memcpy(&key, bytes.data() + p + 2 * k, 2);
                syllables.push_back(Spell(key));
            }
            const uint32_t freq = u32(p + 2 * length);
            if (!found || freq > best) item.toneless = syllables, best = freq, found = true;
            p += 2 * length + 4;
        }
        if (found) items.push_back(std::move(item));
    }
    return true;
}

// ICU gives "xíng"; the table wants "xing2" (5 for no mark).
std::string ToneNumbered(const icu::UnicodeString& marked) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString plain;
    icu::Normalizer::normalize(marked, UNORM_NFD, 0, plain, status);
    std::string letters;
    int tone = 5;
    for (int32_t i = 0; i < plain.length(); ++i) {
        const char16_t c = plain[i];
        if (c == 0x0304)
            tone = 1;
        else if (c == 0x0301)
            tone = 2;
        else if (c == 0x030C)
            tone = 3;
        else if (c == 0x0300)
            tone = 4;
        else if (c == 0x0308 && !letters.empty() && letters.back() == 'u')
            letters.replace(letters.size() - 1, 1, "\xC3\xBC");
        else if (c >= 'a' && c <= 'z')
            letters += static_cast<char>(c);
        else if (c >= 'A' && c <= 'Z')
            letters += static_cast<char>(c - 'A' + 'a');
        else
            return {};
    }
    if (letters.empty()) return {};
    return letters + std::to_string(tone);
}

std::string Toneless(const std::string& syllable) {
    return syllable.empty() ? syllable : syllable.substr(0, syllable.size() - 1);
}

// A known word's tones also hold inside the longer phrases that contain it with the same
// syllables (济南 in 济南市, 要求 in 基本要求). Its neutral tones come along where it ends the phrase
// (有意思, 什么时候, 很多东西), and stay behind where it qualifies what follows (地方 di4 fang5, but
// 地方政府 di4 fang1), except a suffix that is neutral wherever it ends a word (孩子 in 孩子们).
void CarryKnownTones(const std::u32string& word, std::vector<std::string>& syllables,
                     const std::map<std::u32string, std::vector<std::string>>& words,
                     const std::map<char32_t, std::string>& defaults) {
    for (size_t at = 0; at + 1 < word.size(); ++at) {
        for (size_t length = word.size() - at; length >= 2; --length) {
            if (at == 0 && length == word.size()) continue;
            const auto found = words.find(word.substr(at, length));
            if (found == words.end()) continue;
            bool same = true;
            for (size_t k = 0; k < length; ++k)
                same = same && Toneless(found->second[k]) == Toneless(syllables[at + k]);
            if (!same) continue;
            for (size_t k = 0; k < length; ++k) {
                const auto usual = defaults.find(word[at + k]);
                const bool neutralSuffix = k + 1 == length && usual != defaults.end() && usual->second.back() == '5';
                const bool endsPhrase = at + length == word.size();
                if (found->second[k].back() != '5' || endsPhrase || neutralSuffix) syllables[at + k] = found->second[k];
            }
            break;
        }
    }
}

// pinyin-pro writes 一 and 不 as said (一样 yí, 不要 bú); the table keeps their own tones, which the
// reader changes as the next syllable asks.
std::string OwnTone(char32_t c, const std::string& syllable) {
    if (c == U'一' && (syllable == "yi2" || syllable == "yi4")) return "yi1";
    if (c == U'不' && syllable == "bu2") return "bu4";
    return syllable;
}

// The lines dump_pinyin_pro.mjs writes. Words whose syllables do not match their characters are
// skipped; a file that cannot be read, or holds too little, fails the build.
bool ReadPinyinPro(const std::string& path, std::map<std::pair<char32_t, std::string>, std::string>& tones,
                   std::map<std::pair<char32_t, std::string>, std::string>& fullTones,
                   std::map<std::u32string, std::vector<std::string>>& words) {
    std::ifstream in(path);
    size_t characters = 0;
    std::string line;
    while (std::getline(in, line)) {
        const size_t tab1 = line.find('\t'), tab2 = line.find('\t', tab1 + 1);
        if (tab2 == std::string::npos) continue;
        const std::string kind = line.substr(0, tab1);
        const std::u32string text = DecodeUtf8(line.substr(tab1 + 1, tab2 - tab1 - 1));
        std::istringstream marked(line.substr(tab2 + 1));
        std::vector<std::string> syllables;
        for (std::string one; marked >> one;) syllables.push_back(ToneNumbered(icu::UnicodeString::fromUTF8(one)));
        if (text.empty() || syllables.empty() ||
            std::find(syllables.begin(), syllables.end(), std::string{}) != syllables.end()) {
            continue;
        }
        if (kind == "char" && text.size() == 1) {
            ++characters;
            for (const std::string& syllable : syllables) {
                tones.try_emplace({text[0], Toneless(syllable)}, syllable);
                if (syllable.back() != '5') fullTones.try_emplace({text[0], Toneless(syllable)}, syllable);
            }
        } else if (kind == "word" && text.size() == syllables.size()) {
            for (size_t k = 0; k < text.size(); ++k) syllables[k] = OwnTone(text[k], syllables[k]);
            words[text] = syllables;
        }
    }
    if (characters < 10000 || words.size() < 1000) {
        std::fprintf(stderr, "make_pinyin_table: %s holds %zu characters and %zu words: not pinyin-pro's data\n",
                     path.c_str(), characters, words.size());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) {
        std::fprintf(stderr, "usage: make_pinyin_table LIBPINYIN_DATA_DIR READINGS_TXT OUT [PINYIN_PRO_TSV]\n");
        return 2;
    }
    const std::string dataDir = argv[1];

    std::vector<Item> items;
    uint64_t total = 0;
    for (const char* name : {"gb_char.bin", "gbk_char.bin", "opengram.bin"}) {
        if (!ReadPhraseIndex(dataDir + "/" + name, items, total)) {
            std::fprintf(stderr, "make_pinyin_table: cannot read %s/%s (is libpinyin-data installed?)\n",
                         dataDir.c_str(), name);
            return 1;
        }
    }

    // Tones of each character's readings: ICU's one reading, then the hand-kept ones.
    std::map<char32_t, std::string> defaults;                       // character -> its most common reading
    std::map<std::pair<char32_t, std::string>, std::string> tones;  // (character, toneless) -> toned
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Transliterator> han(icu::Transliterator::createInstance("Han-Latin", UTRANS_FORWARD, status));
    if (U_FAILURE(status) || !han) {
        std::fprintf(stderr, "make_pinyin_table: ICU has no Han-Latin transliterator\n");
        return 1;
    }
    std::map<char32_t, bool> characters;
    for (const Item& item : items) {
        for (char32_t c : item.word) characters[c] = true;
    }
    for (const auto& [c, unused] : characters) {
        icu::UnicodeString text(static_cast<UChar32>(c));
        han->transliterate(text);
        const std::string toned = ToneNumbered(text);
        if (toned.empty()) continue;
        defaults[c] = toned;
        tones[{c, Toneless(toned)}] = toned;
    }

    std::map<std::u32string, std::vector<std::string>> words;  // hand-kept words, already toned
    std::ifstream readings(argv[2]);
    if (!readings) {
        std::fprintf(stderr, "make_pinyin_table: cannot read %s\n", argv[2]);
        return 1;
    }
    std::string line;
    for (int number = 1; std::getline(readings, line); ++number) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string word, syllable, mark;
        fields >> word;
        const std::u32string w = DecodeUtf8(word);
        std::vector<std::string> syllables;
        while (fields >> syllable) {
            if (syllable == "default") {
                mark = syllable;
                break;
            }
            syllables.push_back(syllable);
        }
        if (w.empty() || syllables.size() != w.size()) {
            std::fprintf(stderr, "make_pinyin_table: %s:%d: one syllable per character expected\n", argv[2], number);
            return 1;
        }
        if (w.size() == 1 && mark == "default") {
            defaults[w[0]] = syllables[0];
        } else if (w.size() == 1) {
            tones[{w[0], Toneless(syllables[0])}] = syllables[0];
        } else {
            words[w] = syllables;
        }
    }

    // pinyin-pro's readings fill in what ICU and the hand-kept lines leave open.
    std::map<std::u32string, std::vector<std::string>> sourceWords;
    std::map<std::pair<char32_t, std::string>, std::string> fullTones;  // (character, toneless) -> not neutral
    if (argc == 5 && !ReadPinyinPro(argv[4], tones, fullTones, sourceWords)) return 1;

    std::map<std::u32string, std::pair<uint32_t, std::vector<std::string>>> table;
    for (const Item& item : items) {
        auto& [unigram, syllables] = table[item.word];
        if (!syllables.empty()) {
            unigram += item.unigram;
            continue;
        }
        unigram = item.unigram;
        for (size_t k = 0; k < item.word.size(); ++k) {
            const char32_t c = item.word[k];
            const auto toned = tones.find({c, item.toneless[k]});
            if (c == U'得' && k > 0 && item.toneless[k] == "de") {
                // After a verb 得 is the particle of degree (说得对, 觉得), neutral; the words where it
                // means "get" (获得, 难得) are kept by hand.
                syllables.push_back("de5");
            } else if (const auto full = fullTones.find({c, item.toneless[k]});
                       k + 1 < item.word.size() && toned != tones.end() && toned->second.back() == '5' &&
                       full != fullTones.end()) {
                // A character that is usually a neutral suffix (子, 头) has its full tone where the word
                // does not end with it: 子弹 zi3, 原子弹 zi3, but 桌子 zi5.
                syllables.push_back(full->second);
            } else if (item.word.size() > 1 && toned != tones.end()) {
                syllables.push_back(toned->second);
            } else if (defaults.count(c) && (item.word.size() == 1 || item.toneless[k].empty() ||
                                             item.toneless[k] == Toneless(defaults[c]))) {
                syllables.push_back(defaults[c]);  // a lone character, or its usual reading
            } else if (defaults.count(c)) {
                // A reading whose tone nobody gave: the list's syllable is surer than the usual
                // reading's, so it keeps the syllable and borrows the usual reading's tone.
                syllables.push_back(item.toneless[k] + defaults[c].back());
            } else {
                syllables.clear();
                break;
            }
        }
    }
    std::map<std::u32string, std::vector<std::string>> known = sourceWords;
    for (const auto& [word, syllables] : words) known[word] = syllables;
    for (auto& [word, entry] : table) {
        if (word.size() > 2 && !entry.second.empty()) CarryKnownTones(word, entry.second, known, defaults);
    }
    // pinyin-pro's words over the list's reading; they are in the list already, or rare enough
    // that their frequency stays low.
    for (const auto& [word, syllables] : sourceWords) {
        auto& entry = table[word];
        entry.second = syllables;
    }
    // Hand-kept words win over the list's reading and are never dropped for want of frequency.
    for (const auto& [word, syllables] : words) {
        auto& entry = table[word];
        entry.second = syllables;
        if (entry.first == 0) entry.first = 1000;
    }

    // Written aside and renamed, so that a failed run never leaves a table that looks whole.
    const std::string part = std::string(argv[3]) + ".part";
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << "tarvinel-pinyin 1\n";
    size_t count = 0;
    for (const auto& [word, entry] : table) {
        const auto& [unigram, syllables] = entry;
        if (syllables.empty()) continue;
        const double share = std::max<double>(unigram, 1) / static_cast<double>(total);
        out << EncodeUtf8(word) << '\t' << std::lround(-std::log(share) * 100) << '\t';
        for (size_t k = 0; k < syllables.size(); ++k) out << (k ? " " : "") << syllables[k];
        out << '\n';
        ++count;
    }
    out << "end " << count << '\n';
    out.close();
    if (!out || std::rename(part.c_str(), argv[3]) != 0) {
        std::fprintf(stderr, "make_pinyin_table: cannot write %s\n", argv[3]);
        std::remove(part.c_str());
        return 1;
    }
    return 0;
}
