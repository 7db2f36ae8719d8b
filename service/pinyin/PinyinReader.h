#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "PinyinTable.h"
#include "ToneSandhi.h"

// The Mandarin front end: decides how each character of a text is read, from the word it stands
// in, and spells numbers out first. Const after loading, so one reader serves every thread.
class PinyinReader {
  public:
    // The table the build makes; nullptr with a message when it cannot be loaded.
    static std::unique_ptr<PinyinReader> Load(const std::string& tablePath, std::string& error);
    static std::string DefaultTablePath();
    explicit PinyinReader(std::unique_ptr<PinyinTable> table) : table_(std::move(table)) {}

    // What a text is read as: tone-numbered syllables (dictionary tones, 5 = neutral) and the
    // other words as they stand, single spaces, punctuation dropped.
    std::string Syllables(std::string_view utf8) const;
    // What espeak-ng's cmn-latn-pinyin voice is given for a text: the same after the tone changes
    // of 一 and 不, with the clause punctuation kept as ASCII marks so that the voice pauses where
    // the text does. Called once per piece of text by the synthesis path.
    std::string EspeakText(std::string_view utf8) const;

  private:
    std::vector<Piece> Read(std::string_view utf8) const;
    std::unique_ptr<PinyinTable> table_;
};
