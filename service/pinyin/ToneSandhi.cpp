/*
 * Rewrites the syllables of 一 and 不 in place, judging each from its own piece and its neighbours;
 * the two character lists decide when 一 belongs to a number.
 */
#include "ToneSandhi.h"

#include <string_view>

namespace {

bool IsNumeral(char32_t c) {
    return std::u32string_view(U"第零〇一二两三四五六七八九十百千万亿点").find(c) != std::u32string_view::npos;
}
bool IsDigitNumeral(char32_t c) {
    return std::u32string_view(U"零〇一二两三四五六七八九十").find(c) != std::u32string_view::npos;
}

// The text's last byte is the tone digit: "yi4" gives 4, an empty text 0.
int Tone(const Piece& piece) { return piece.text.empty() ? 0 : piece.text.back() - '0'; }

}  // namespace

void ApplyYiBuSandhi(std::vector<Piece>& pieces) {
    for (size_t i = 0; i + 1 < pieces.size(); ++i) {
        Piece& piece = pieces[i];
        const Piece& next = pieces[i + 1];
        if (next.hanzi == 0 || piece.asWritten) continue;  // a pause, a Latin word or the end: no change
        if (piece.hanzi == U'不' && piece.text == "bu4" && Tone(next) == 4) {
            piece.text = "bu2";
        } else if (piece.hanzi == U'一' && piece.text == "yi1") {
            const bool inNumber = (i > 0 && IsNumeral(pieces[i - 1].hanzi)) || IsDigitNumeral(next.hanzi);
            const bool wordFinal = piece.endsWord && i > 0 && !pieces[i - 1].endsWord;
            if (inNumber || wordFinal) continue;
            // Tone 5 counts with 4, so 一个 gives yi2 and 一天 yi4.
            piece.text = Tone(next) >= 4 ? "yi2" : "yi4";
        }
    }
}
