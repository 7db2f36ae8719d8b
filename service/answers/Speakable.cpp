#include "answers/Speakable.h"

#include "base/Utf8.h"

namespace {

bool IsSpeakable(char32_t c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    if (c < 0xC0) return false;                          // ASCII and Latin-1 punctuation and symbols
    if (c == 0xD7 || c == 0xF7) return false;            // × ÷
    if (c < 0x2000) return true;                         // letters of the alphabets (Latin to Greek extended)
    if (c < 0x2E80) return false;                        // punctuation, symbols, arrows, dingbats
    if (c >= 0x3000 && c <= 0x303F) return c == 0x3007;  // CJK punctuation; 〇 is a digit
    if (c >= 0xFE30 && c <= 0xFE4F) return false;        // CJK compatibility forms
    if (c >= 0xFF00 && c <= 0xFFEF) {                    // full-width forms: digits and letters only
        return (c >= 0xFF10 && c <= 0xFF19) || (c >= 0xFF21 && c <= 0xFF3A) || (c >= 0xFF41 && c <= 0xFF5A) ||
               (c >= 0xFF66 && c <= 0xFFDC);
    }
    if (c >= 0xE000 && c <= 0xF8FF) return false;   // private use
    if (c >= 0x1F000 && c < 0x20000) return false;  // emoji, pictographs, game symbols
    if (c >= 0xFFF0 && c <= 0xFFFF) return false;
    return c < 0xE0000;  // not tags or variation selectors
}

}  // namespace

bool HasSomethingToSpeak(std::string_view utf8) {
    for (const char32_t point : Utf8CodePoints(utf8)) {
        if (IsSpeakable(point)) return true;
    }
    return false;
}
