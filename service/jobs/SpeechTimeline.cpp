/*
 * Trims blank around a text and keeps its first code points, adding an ellipsis when any are cut.
 */
#include "jobs/SpeechTimeline.h"

#include <string_view>

std::string Shortened(const std::string& utf8, size_t maxCodePoints) {
    const std::string_view blank = " \t\r\n";
    const size_t first = utf8.find_first_not_of(blank);
    if (first == std::string::npos) return "";
    const std::string_view text = std::string_view(utf8).substr(first, utf8.find_last_not_of(blank) + 1 - first);
    size_t at = 0;
    size_t counted = 0;
    // Each step takes a lead byte plus its continuation bytes, so no character is split: with a
    // limit of 2, "héllo" gives "hé…".
    while (at < text.size() && counted < maxCodePoints) {
        ++counted;
        ++at;
        while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) ++at;
    }
    std::string shortened(text.substr(0, at));
    if (at < text.size()) shortened += "…";
    return shortened;
}
