#pragma once

#include <string>
#include <string_view>

// Code points of UTF-8 text; a byte that starts no well-formed sequence becomes U+FFFD, so any
// input gives a defined result.
std::u32string DecodeUtf8(std::string_view bytes);
void AppendUtf8(std::string& out, char32_t c);
std::string EncodeUtf8(std::u32string_view text);
