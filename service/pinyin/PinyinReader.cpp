#include "PinyinReader.h"

#include "NumberReading.h"
#include "Segmenter.h"
#include "Utf32.h"

namespace {

bool IsHanzi(char32_t c) {
  return (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3400 && c <= 0x4DBF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0x20000 && c <= 0x3134F) || c == U'〇';
}

// Spaces and punctuation separate words and are not spoken themselves.
bool IsSeparator(char32_t c) {
  if (c < 0x80) return !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'));
  return (c >= 0xA0 && c <= 0xBF) || c == 0xD7 || c == 0xF7 || (c >= 0x2000 && c <= 0x206F) ||
         (c >= 0x3000 && c <= 0x303F && c != U'〇') || (c >= 0xFE10 && c <= 0xFE6F) ||
         (c >= 0xFF00 && c <= 0xFF65) || c == 0xFFFD;
}

// The ASCII mark a clause-ending or clause-separating character becomes, or 0.
char ClauseMark(char32_t c) {
  switch (c) {
    case U'。': case U'.': case U'．': case U'!': case U'！': case U'?': case U'？': case U'…': return '.';
    case U'，': case U',': case U'、': return ',';
    case U'；': case U';': return ';';
    case U'：': case U':': return ':';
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

}  // namespace

std::unique_ptr<PinyinReader> PinyinReader::Load(const std::string& tablePath, std::string& error) {
  auto table = PinyinTable::Load(tablePath, error);
  if (!table) return nullptr;
  return std::make_unique<PinyinReader>(std::move(table));
}

std::string PinyinReader::DefaultTablePath() { return SPEECHD_PINYIN_TABLE; }

std::string PinyinReader::Read(std::string_view utf8, bool keepClauses) const {
  std::u32string text = DecodeUtf8(utf8);
  for (char32_t& c : text) c = HalfWidth(c);
  text = SpellNumbers(text);

  std::string out;
  auto separate = [&] {
    if (!out.empty() && out.back() != ' ') out += ' ';
  };
  size_t i = 0;
  while (i < text.size()) {
    const char32_t c = text[i];
    if (IsHanzi(c)) {
      size_t end = i;
      while (end < text.size() && IsHanzi(text[end])) ++end;
      const std::u32string_view run(text.data() + i, end - i);
      size_t at = 0;
      for (const Word& word : Segment(*table_, run)) {
        separate();
        if (word.entry) {
          out += word.entry->reading;
        } else {
          AppendUtf8(out, run[at]);  // unknown to the table: the voice reads it as it can
        }
        at += word.length;
      }
      i = end;
    } else if (IsSeparator(c)) {
      const char mark = keepClauses ? ClauseMark(c) : 0;
      if (mark) {
        if (!out.empty() && out.back() == ' ') out.pop_back();
        if (!out.empty() && out.back() != mark) out += mark;
      }
      separate();
      ++i;
    } else {
      // Anything else (Latin and other letters, emoji) is passed on as it stands, up to the next
      // Hanzi or separator; an apostrophe or hyphen inside a word stays with it (don't, e-mail).
      separate();
      while (i < text.size() && !IsHanzi(text[i])) {
        const bool joiner = (text[i] == U'\'' || text[i] == U'-') && i + 1 < text.size() &&
                            !IsSeparator(text[i + 1]) && !IsHanzi(text[i + 1]) && i > 0 && !IsSeparator(text[i - 1]);
        if (IsSeparator(text[i]) && !joiner) break;
        AppendUtf8(out, text[i]);
        ++i;
      }
    }
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}
