#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "Lexicon.h"
#include "PinyinTable.h"
#include "ToneSandhi.h"

// The Mandarin front end: decides how each character of a text is read, from the word it stands
// in, and spells numbers out first. Const after loading but for the lexicon, which may be swapped
// while other threads read, so one reader serves every thread.
class PinyinReader {
  public:
    // The table the build makes; nullptr with a message when it cannot be loaded.
    static std::unique_ptr<PinyinReader> Load(const std::string& tablePath, std::string& error);
    static std::string DefaultTablePath();
    explicit PinyinReader(std::unique_ptr<PinyinTable> table) : table_(std::move(table)) {}

    // What a text is said as: tone-numbered syllables (5 = neutral, 一 and 不 after their tone
    // changes) and the other words as they stand, single spaces, punctuation dropped. Readings typed
    // in brackets after the characters (重庆[chong2 qing4]) are taken as written.
    std::string Syllables(std::string_view utf8) const;
    // What espeak-ng's cmn-latn-pinyin voice is given for a text: the same, with the clause
    // punctuation kept as ASCII marks so that the voice pauses where the text does. Called once per
    // piece of text by the synthesis path.
    std::string EspeakText(std::string_view utf8) const;

    // Words read as the operator says, from the next piece of text on; nullptr for none.
    void UseLexicon(std::shared_ptr<const Lexicon> lexicon);

  private:
    std::vector<Piece> Read(std::string_view utf8) const;
    void ReadRun(std::u32string_view run, const Lexicon* lexicon, std::vector<Piece>& pieces) const;
    std::unique_ptr<PinyinTable> table_;
    mutable std::mutex lexiconMutex_;
    std::shared_ptr<const Lexicon> lexicon_;
};
