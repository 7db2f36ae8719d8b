#pragma once

#include <string_view>

// Whether well-formed UTF-8 holds anything a voice can say: a letter or digit of some script.
// Punctuation, symbols, emoji and blank alone give nothing but silence.
bool HasSomethingToSpeak(std::string_view utf8);
