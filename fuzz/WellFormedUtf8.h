// The well-formed UTF-8 byte sequences as the Unicode standard tabulates them (Table 3-7): the
// reference the service's own decoders are checked against.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// Code points in the bytes, or nullopt when they are not well-formed UTF-8.
inline std::optional<size_t> WellFormedCodePoints(std::string_view text) {
    struct Row {
        unsigned char lead0, lead1, second0, second1;
        size_t length;
    };
    static constexpr Row kRows[] = {
        {0x00, 0x7F, 0x80, 0xBF, 1}, {0xC2, 0xDF, 0x80, 0xBF, 2}, {0xE0, 0xE0, 0xA0, 0xBF, 3},
        {0xE1, 0xEC, 0x80, 0xBF, 3}, {0xED, 0xED, 0x80, 0x9F, 3}, {0xEE, 0xEF, 0x80, 0xBF, 3},
        {0xF0, 0xF0, 0x90, 0xBF, 4}, {0xF1, 0xF3, 0x80, 0xBF, 4}, {0xF4, 0xF4, 0x80, 0x8F, 4},
    };
    size_t count = 0;
    for (size_t i = 0; i < text.size(); ++count) {
        const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[i + k]); };
        const Row* row = nullptr;
        for (const Row& candidate : kRows) {
            if (byte(0) >= candidate.lead0 && byte(0) <= candidate.lead1) row = &candidate;
        }
        if (!row || text.size() - i < row->length) return std::nullopt;
        if (row->length > 1 && (byte(1) < row->second0 || byte(1) > row->second1)) return std::nullopt;
        for (size_t k = 2; k < row->length; ++k) {
            if (byte(k) < 0x80 || byte(k) > 0xBF) return std::nullopt;
        }
        i += row->length;
    }
    return count;
}
