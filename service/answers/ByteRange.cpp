/*
 * Turns one Range header value into whole, part or unsatisfiable for a file of `size` bytes. The
 * "bytes=" unit is matched case-insensitively. Lists, missing dashes and bad numbers all fall back
 * to the whole file. Suffix ranges ("-n") and open ends ("a-") are clipped to the file.
 */
#include "answers/ByteRange.h"

#include <charconv>
#include <limits>

namespace {

// Digits only; a number too large for 64 bits reads as the largest, which is past any file.
std::optional<uint64_t> Number(std::string_view text) {
    // Checking every byte for a digit first keeps signs and spaces away from `from_chars`.
    if (text.empty()) return std::nullopt;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
    }
    uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) return std::numeric_limits<uint64_t>::max();
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace

ByteRange ChooseRange(std::optional<std::string_view> rangeHeader, uint64_t size) {
    const ByteRange whole;
    if (!rangeHeader) return whole;
    std::string_view spec = Trim(*rangeHeader);
    constexpr std::string_view kUnit = "bytes=";
    if (spec.size() < kUnit.size()) return whole;
    for (size_t i = 0; i < kUnit.size(); ++i) {
        const char c = spec[i];
        // Only ASCII capitals are lowered, enough for the fixed unit.
        if ((c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) != kUnit[i]) return whole;
    }
    spec = Trim(spec.substr(kUnit.size()));
    // Several ranges are not served as parts; the whole file goes out instead.
    if (spec.find(',') != std::string_view::npos) return whole;
    const size_t dash = spec.find('-');
    if (dash == std::string_view::npos) return whole;
    const std::string_view from = Trim(spec.substr(0, dash));
    const std::string_view to = Trim(spec.substr(dash + 1));

    ByteRange part{ByteRange::Kind::Part};
    if (from.empty()) {  // the last n bytes
        const auto count = Number(to);
        if (!count) return whole;
        // A zero suffix, or any suffix of an empty file, has no bytes to send. For size 1000,
        // "-300" gives 700..999 and "-5000" gives 0..999.
        if (*count == 0 || size == 0) return {ByteRange::Kind::Unsatisfiable};
        part.first = *count >= size ? 0 : size - *count;
        part.last = size - 1;
        return part;
    }
    const auto first = Number(from);
    if (!first) return whole;
    std::optional<uint64_t> last;
    if (!to.empty()) {
        last = Number(to);
        // A reversed range such as "9-3" is malformed, so the whole file is sent, not a 416.
        if (!last || *last < *first) return whole;
    }
    // A start at or past the end cannot be served. For size 1000, "1000-" is unsatisfiable, while
    // "500-2000" gives 500..999.
    if (*first >= size) return {ByteRange::Kind::Unsatisfiable};
    part.first = *first;
    part.last = last && *last < size ? *last : size - 1;
    return part;
}
