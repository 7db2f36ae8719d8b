#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

// Number of code points in well-formed UTF-8 (no overlong forms, surrogates or values past
// U+10FFFF), or nullopt when the bytes are not well-formed.
std::optional<size_t> CountUtf8CodePoints(std::string_view bytes);

// The code points of UTF-8 that was checked before (a sequence cut short at the end gives what it has).
std::vector<char32_t> Utf8CodePoints(std::string_view wellFormed);
