/*
 * Converts between UTF-8 and code points; decoding checks each sequence and replaces what fails,
 * encoding writes one to four bytes by the value's range.
 */
#include "Utf32.h"

std::u32string DecodeUtf8(std::string_view bytes) {
    std::u32string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        size_t length = 0;
        char32_t value = 0, smallest = 0;
        // The lead byte's high bits give the length; a lone continuation byte or 0xF8-0xFF leaves
        // 0, which fails below.
        if (lead < 0x80) {
            length = 1, value = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2, value = lead & 0x1F, smallest = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, value = lead & 0x0F, smallest = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, value = lead & 0x07, smallest = 0x10000;
        }
        // A sequence cut short by the input's end fails without reading past it.
        bool good = length > 0 && bytes.size() - i >= length;
        for (size_t k = 1; good && k < length; ++k) {
            const auto next = static_cast<unsigned char>(bytes[i + k]);
            good = (next & 0xC0) == 0x80;
            value = (value << 6) | (next & 0x3F);
        }
        // Overlong forms (C0 80 for U+0000), surrogates and values past U+10FFFF fail.
        if (good && (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))) good = false;
        if (!good) {
            out += U'\uFFFD';
            // Skipping just the lead byte resumes at the next one, so each bad byte yields its own
            // U+FFFD.
            ++i;
            continue;
        }
        out += value;
        i += length;
    }
    return out;
}

void AppendUtf8(std::string& out, char32_t c) {
    // E.g. U+4E00 (一) becomes E4 B8 80.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

std::string EncodeUtf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (char32_t c : text) AppendUtf8(out, c);
    return out;
}
