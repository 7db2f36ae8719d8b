/*
 * Counts code points only in bytes that are strict UTF-8, and decodes into code points text that
 * has already passed that check.
 */
#include "base/Utf8.h"

std::optional<size_t> CountUtf8CodePoints(std::string_view bytes) {
    size_t count = 0;
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        size_t length;
        char32_t value;
        char32_t smallest;
        if (lead < 0x80) {
            length = 1, value = lead, smallest = 0;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, value = lead & 0x1F, smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, value = lead & 0x0F, smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, value = lead & 0x07, smallest = 0x10000;
        } else {
            // A continuation byte (0x80 to 0xBF), or 0xF8 and above, cannot start a character.
            return std::nullopt;
        }
        if (bytes.size() - i < length) return std::nullopt;
        for (size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            if ((next & 0xC0) != 0x80) return std::nullopt;
            value = (value << 6) | (next & 0x3F);
        }
        // Rejects overlong forms such as C0 80 for NUL, values past U+10FFFF, and UTF-16
        // surrogates such as ED A0 80 for U+D800.
        if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
        i += length;
        ++count;
    }
    return count;
}

std::vector<char32_t> Utf8CodePoints(std::string_view wellFormed) {
    std::vector<char32_t> points;
    for (size_t at = 0; at < wellFormed.size();) {
        const auto lead = static_cast<unsigned char>(wellFormed[at]);
        const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // 0x3F shifted right by length-1 gives the lead's payload mask: 0x1F, 0x0F or 0x07 for 2,
        // 3 or 4 bytes.
        char32_t point = length == 1 ? lead : lead & (0x3F >> (length - 1));
        // The bound stops a truncated last character from reading past the end; its value then
        // holds only the bits present.
        for (size_t i = 1; i < length && at + i < wellFormed.size(); ++i) {
            point = point << 6 | (static_cast<unsigned char>(wellFormed[at + i]) & 0x3F);
        }
        points.push_back(point);
        at += length;
    }
    return points;
}
