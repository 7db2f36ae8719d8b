/*
 * Looks for a closing bracket on the same line within kLongestReading characters and parses what
 * lies between as syllables.
 */
#include "InlineReading.h"

#include "ToneSyllables.h"

namespace {

// Room for the syllables of a long name; a longer bracket is something else.
constexpr size_t kLongestReading = 80;

}  // namespace

std::optional<InlineReading> FindInlineReading(std::u32string_view text, size_t at) {
    if (at >= text.size() || (text[at] != U'[' && text[at] != U'［')) return std::nullopt;
    // The bound counts from the opening bracket, so at most 79 characters fit between the
    // brackets.
    for (size_t close = at + 1; close < text.size() && close <= at + kLongestReading; ++close) {
        const char32_t c = text[close];
        if (c == U']' || c == U'］') {
            auto syllables = TypedSyllables(text.substr(at + 1, close - at - 1));
            if (!syllables) return std::nullopt;
            return InlineReading{std::move(*syllables), close + 1};
        }
        // A newline or another opening bracket before any close means this bracket holds no
        // reading.
        if (c == U'\n' || c == U'[' || c == U'［') return std::nullopt;
    }
    return std::nullopt;
}
