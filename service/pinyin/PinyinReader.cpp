#include "PinyinReader.h"

#include "ContextReadings.h"
#include "Hanzi.h"
#include "InlineReading.h"
#include "NumberReading.h"
#include "Segmenter.h"
#include "ToneSandhi.h"
#include "Utf32.h"

namespace {

// Spaces and punctuation separate words and are not spoken themselves.
bool IsSeparator(char32_t c) {
    if (c < 0x80) return !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
    return (c >= 0xA0 && c <= 0xBF) || c == 0xD7 || c == 0xF7 || (c >= 0x2000 && c <= 0x206F) ||
           (c >= 0x3000 && c <= 0x303F && c != U'〇') || (c >= 0xFE10 && c <= 0xFE6F) || (c >= 0xFF00 && c <= 0xFF65) ||
           c == 0xFFFD;
}

// The ASCII mark a clause-ending or clause-separating character becomes, or 0.
char ClauseMark(char32_t c) {
    switch (c) {
        case U'。':
        case U'.':
        case U'．':
        case U'!':
        case U'！':
        case U'?':
        case U'？':
        case U'…': return '.';
        case U'，':
        case U',':
        case U'、': return ',';
        case U'；':
        case U';': return ';';
        case U'：':
        case U':': return ':';
        default: return 0;
    }
}

// Full-width digits, letters and the few signs that belong to numbers, as their ASCII twins.
char32_t HalfWidth(char32_t c) {
    if ((c >= U'０' && c <= U'９') || (c >= U'Ａ' && c <= U'Ｚ') || (c >= U'ａ' && c <= U'ｚ') || c == U'％' ||
        c == U'．') {
        return c - 0xFEE0;
    }
    return c;
}

// 地 on its own between a word of two or more characters and another word is the particle of
// manner (慢慢地走, 认真地说), de5; elsewhere it is the ground (这块地, di4).
bool IsAdverbialDe(const std::vector<Word>& words, size_t w, char32_t c) {
    return c == U'地' && words[w].length == 1 && w > 0 && words[w - 1].length >= 2 && w + 1 < words.size();
}

}  // namespace

std::unique_ptr<PinyinReader> PinyinReader::Load(const std::string& tablePath, std::string& error) {
    auto table = PinyinTable::Load(tablePath, error);
    if (!table) return nullptr;
    return std::make_unique<PinyinReader>(std::move(table));
}

std::string PinyinReader::DefaultTablePath() { return SPEECHD_PINYIN_TABLE; }

void PinyinReader::UseLexicon(std::shared_ptr<const Lexicon> lexicon) {
    std::lock_guard lock(lexiconMutex_);
    lexicon_ = std::move(lexicon);
}

void PinyinReader::ReadRun(std::u32string_view run, const Lexicon* lexicon, std::vector<Piece>& pieces) const {
    size_t at = 0;
    const std::vector<Word> words = Segment(*table_, run, lexicon);
    for (size_t w = 0; w < words.size(); ++w) {
        const Word& word = words[w];
        if (!word.fromLexicon && IsAdverbialDe(words, w, run[at])) {
            pieces.push_back(Piece{"de5", U'地', true, 0});
            at += 1;
            continue;
        }
        if (!word.entry) {
            Piece unknown;  // unknown to the table: the voice reads it as it can
            AppendUtf8(unknown.text, run[at]);
            pieces.push_back(std::move(unknown));
        }
        std::string_view reading = word.entry ? word.entry->reading : std::string_view{};
        for (size_t k = 0; word.entry && k < word.length; ++k) {
            const size_t space = reading.find(' ');
            pieces.push_back(
                Piece{std::string(reading.substr(0, space)), run[at + k], k + 1 == word.length, 0, word.fromLexicon});
            reading.remove_prefix(space == std::string_view::npos ? reading.size() : space + 1);
        }
        at += word.length;
    }
}

std::vector<Piece> PinyinReader::Read(std::string_view utf8) const {
    std::shared_ptr<const Lexicon> lexicon;
    {
        std::lock_guard lock(lexiconMutex_);
        lexicon = lexicon_;
    }
    std::u32string text = DecodeUtf8(utf8);
    for (char32_t& c : text) c = HalfWidth(c);
    text = SpellNumbers(text);

    std::vector<Piece> pieces;
    size_t i = 0;
    while (i < text.size()) {
        const char32_t c = text[i];
        if (IsHanzi(c)) {
            size_t end = i;
            while (end < text.size() && IsHanzi(text[end])) ++end;
            const auto typed = FindInlineReading(text, end);
            const size_t fixed = typed && typed->syllables.size() <= end - i ? typed->syllables.size() : 0;
            ReadRun(std::u32string_view(text).substr(i, end - fixed - i), lexicon.get(), pieces);
            for (size_t k = 0; k < fixed; ++k) {
                pieces.push_back(Piece{typed->syllables[k], text[end - fixed + k], k + 1 == fixed, 0, true});
            }
            i = fixed ? typed->end : end;
        } else if (IsSeparator(c)) {
            if (const char mark = ClauseMark(c)) pieces.push_back(Piece{{}, 0, true, mark});
            ++i;
        } else {
            // Anything else (Latin and other letters, emoji) is passed on as it stands, up to the next
            // Hanzi or separator; an apostrophe or hyphen inside a word stays with it (don't, e-mail).
            Piece word;
            while (i < text.size() && !IsHanzi(text[i])) {
                const bool joiner = (text[i] == U'\'' || text[i] == U'-') && i + 1 < text.size() &&
                                    !IsSeparator(text[i + 1]) && !IsHanzi(text[i + 1]) && i > 0 &&
                                    !IsSeparator(text[i - 1]);
                if (IsSeparator(text[i]) && !joiner) break;
                AppendUtf8(word.text, text[i]);
                ++i;
            }
            pieces.push_back(std::move(word));
        }
    }
    ApplyContextReadings(pieces);
    ApplyYiBuSandhi(pieces);
    return pieces;
}

std::string PinyinReader::Syllables(std::string_view utf8) const {
    std::string out;
    for (const Piece& piece : Read(utf8)) {
        if (piece.mark) continue;
        if (!out.empty()) out += ' ';
        out += piece.text;
    }
    return out;
}

std::string PinyinReader::EspeakText(std::string_view utf8) const {
    const std::vector<Piece> pieces = Read(utf8);
    std::string out;
    for (const Piece& piece : pieces) {
        if (piece.mark) {
            // A mark ends the text before it; a run of them, or one with nothing before it, is one pause.
            if (!out.empty() && out.back() != '.' && out.back() != ',' && out.back() != ';' && out.back() != ':') {
                out += piece.mark;
            }
            continue;
        }
        if (!out.empty()) out += ' ';
        out += piece.text;
    }
    return out;
}
