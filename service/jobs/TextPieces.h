#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// What the engine speaks in one go: a sentence, or a part of one too long to speak whole.
struct SpokenUnit {
    std::string text;  // UTF-8 as written
    bool startsSentence = true;
    bool startsParagraph = false;  // the first unit after a line break, and the text's first
};

// The units encoded as one stream, and kept in the cache as one entry.
struct TextPiece {
    std::vector<SpokenUnit> units;
};

// Cuts a UTF-8 text into units at sentence ends (。！？；… . ! ? ; line breaks); a sentence longer
// than maxChars code points is cut further at commas and colons, and a clause longer still anywhere
// between code points. Units are gathered into pieces, each piece a stream of its own and an entry
// of the cache. Where a piece ends depends only on the units around it, never on how far the text
// has come: a piece ends after a unit that ends a line, after a unit whose own text picks it (about
// one sentence in four), or where the next unit would take it past maxChars. So an edit moves at
// most the ends of the pieces up to the next end that the text picks, and the rest of the text is
// cut as before. Blank units are dropped; joined, the units give back the text without them.
std::vector<TextPiece> CutIntoPieces(std::string_view utf8, size_t maxChars = 200);
// The same pieces, each as one text.
std::vector<std::string> SplitIntoPieces(std::string_view utf8, size_t maxChars = 200);

// espeak-ng ends a text without the pause it makes between two sentences (about 300 ms at the
// default rate, measured), while a join of separately encoded pieces adds about 65 ms of silence
// (encoder delay and padding). The difference goes after each piece that ends a sentence, except
// the last, so that the joins keep the rhythm of the text spoken whole.
std::chrono::milliseconds PauseAfter(std::string_view piece);
