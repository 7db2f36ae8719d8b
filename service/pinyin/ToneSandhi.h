#pragma once

#include <string>
#include <vector>

// One unit of a text as the front end reads it.
struct Piece {
    std::string text;        // a syllable ("hang2") or a word passed on as it stands; empty for a mark
    char32_t hanzi = 0;      // the character the syllable reads; 0 for anything else
    bool endsWord = true;    // the syllable is the last of its dictionary word
    char mark = 0;           // a clause mark ('.', ',', ';', ':') instead of text
    bool asWritten = false;  // typed into the text or the lexicon: said exactly so, no tone change
};

// The tone changes of 一 and 不, which espeak-ng makes neither from Hanzi nor from pinyin:
// 不 before a fourth tone is said bu2 (不是); 一 is said yi2 before a fourth or neutral tone (一个)
// and yi4 before the others (一天), but keeps yi1 in numbers (十一, 一九九八, 第一), at the end of a
// word (统一) and before a pause.
void ApplyYiBuSandhi(std::vector<Piece>& pieces);
