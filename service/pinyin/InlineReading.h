#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A reading typed into the text right after the characters it is for, in square brackets, ASCII
// or full width: 重庆[chong2 qing4], 行［hang2］.
struct InlineReading {
    std::vector<std::string> syllables;  // one for each of the characters just before the bracket
    size_t end = 0;                      // just past the closing bracket
};

// The reading whose opening bracket is text[at]; nullopt when the brackets there hold anything but
// tone-numbered syllables, or none, or do not close on the same line.
std::optional<InlineReading> FindInlineReading(std::u32string_view text, size_t at);
