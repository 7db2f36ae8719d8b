/*
 * Reads bearer keys from a file and checks Authorization headers against them. `Load` reads the
 * whole file and hands the text to `Parse`, adding the file name to any error. `Parse` keeps one
 * key per non-blank, non-comment line. It refuses the whole set if any key holds a space or
 * control byte, or if there is no key. `Admits` needs a case-insensitive "Bearer " prefix. It then
 * compares the key with every stored key without stopping at a match.
 */
#include "answers/ApiKeys.h"

#include <fstream>
#include <iterator>

#include "base/AsciiCase.h"

namespace {

// Carriage returns are stripped too, so a file with CRLF line ends gives the same keys.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// Takes as long whatever the key's first differing byte, so the time of a refusal tells a guesser
// nothing about how much of a key was right.
bool SameKey(std::string_view a, std::string_view b) {
    // A length mismatch starts the difference at 1, but the loop still runs over all of `a`,
    // reading missing bytes of `b` as 0. Callers pass the stored key as `a`, so the time follows
    // its length, not the guess.
    unsigned char difference = a.size() == b.size() ? 0 : 1;
    for (size_t i = 0; i < a.size(); ++i) {
        difference |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
    }
    return difference == 0;
}

}  // namespace

std::optional<ApiKeys> ApiKeys::Load(const std::filesystem::path& file, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = "cannot read the API key file " + file.string();
        return std::nullopt;
    }
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto keys = Parse(text, error);
    // Parse has already set the reason; only the file name is added.
    if (!keys) error += " in " + file.string();
    return keys;
}

std::optional<ApiKeys> ApiKeys::Parse(std::string_view text, std::string& error) {
    ApiKeys keys;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = Trim(text.substr(0, end));
        // A last line without a newline is still taken, after which the text is empty.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        for (const char c : line) {
            // Bytes up to and including the space, and DEL, are refused. Bytes from 0x80 up, as in
            // UTF-8 text, pass, because of the unsigned cast.
            if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) {
                error = "an API key holds a space or a control character";
                return std::nullopt;
            }
        }
        keys.keys_.emplace_back(line);
    }
    if (keys.keys_.empty()) {
        // An empty file would otherwise lock every client out, or, read as "no keys", let everyone in.
        error = "no API key";
        return std::nullopt;
    }
    return keys;
}

bool ApiKeys::Admits(std::optional<std::string_view> authorization) const {
    if (!authorization) return false;
    const std::string_view value = Trim(*authorization);
    constexpr std::string_view kScheme = "Bearer ";
    // `<=` refuses a header that is only "Bearer " with nothing after it.
    if (value.size() <= kScheme.size() || !EqualsIgnoringAsciiCase(value.substr(0, kScheme.size()), kScheme))
        return false;
    // Trimmed again, so "Bearer   KEY" matches "KEY".
    const std::string_view key = Trim(value.substr(kScheme.size()));
    bool admitted = false;
    // `|=` over all keys, with no early exit, so the time does not show which key matched.
    for (const std::string& known : keys_) admitted |= SameKey(known, key);
    return admitted;
}
