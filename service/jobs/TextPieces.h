#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Cuts a UTF-8 text into the pieces that are spoken and encoded one by one. Cuts fall at sentence
// ends (。！？；… . ! ? ; line breaks), with whole sentences gathered into one piece up to about
// maxChars code points: every piece costs the MP3 a few dozen milliseconds of encoder delay and
// padding, so pieces of single short sentences would stretch the audio noticeably. A sentence
// longer than maxChars is cut further at commas and colons, and a clause longer still anywhere
// between code points. Blank pieces are dropped; joined, the pieces give back the text without them.
std::vector<std::string> SplitIntoPieces(std::string_view utf8, size_t maxChars = 200);

// espeak-ng ends a text without the pause it makes between two sentences (about 300 ms at the
// default rate, measured), while a join of separately encoded pieces adds about 65 ms of silence
// (encoder delay and padding). The difference goes after each piece that ends a sentence, except
// the last, so that the joins keep the rhythm of the text spoken whole.
std::chrono::milliseconds PauseAfter(std::string_view piece);
