/*
 * Turns the raw query of a speech request into a SpeechRequest or a RequestError message. Collect
 * scans the query once for sex, speed and ment. ParseSpeechRequest then requires each exactly
 * once, maps sex and speed through fixed tables, and percent-decodes and checks the text in a
 * fixed order, so the first failing check chooses the message. KnownVoices lists the voice names
 * from the table.
 */
#include "answers/SpeechRequest.h"

#include <array>
#include <optional>

#include "base/PercentDecode.h"
#include "base/Utf8.h"
#include "answers/Speakable.h"

namespace {

// The client only ever asks for sex=201 and speed=0; a value we do not know is refused rather
// than guessed, so a new client value shows up as an error instead of the wrong voice.
struct Voice {
    std::string_view sex;
    std::string_view name;
};
constexpr std::array kVoices{Voice{"201", "cmn-latn-pinyin"}};  // Mandarin; "cmn" reads Hanzi as English

struct Speed {
    std::string_view speed;
    int wordsPerMinute;
};
// Speed "0" maps to 175 words per minute.
constexpr std::array kSpeeds{Speed{"0", 175}};

// value stays unset until the key is seen, and is empty for a key without '='.
struct Field {
    std::string_view name;
    std::optional<std::string_view> value;
    bool repeated = false;
};

// For example, "sex=201&ment=a%20b&x" gives sex "201" and ment "a%20b", and "x" is ignored. Keys
// are compared still encoded, and values stay encoded.
void Collect(std::string_view rawQuery, std::array<Field, 3>& fields) {
    while (!rawQuery.empty()) {
        const size_t amp = rawQuery.find('&');
        const std::string_view pair = rawQuery.substr(0, amp);
        // A trailing '&' or "&&" gives an empty pair, whose empty key matches no field.
        rawQuery = amp == std::string_view::npos ? std::string_view{} : rawQuery.substr(amp + 1);
        const size_t eq = pair.find('=');
        const std::string_view key = pair.substr(0, eq);
        const std::string_view value = eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1);
        for (Field& field : fields) {
            if (field.name != key) continue;
            // The last value is kept, but the repeat alone makes the request refused.
            if (field.value) field.repeated = true;
            field.value = value;
        }
    }
}

// Spaces, tabs, CR, LF and the ideographic space only, and an empty text counts as blank.
bool IsBlank(std::string_view text) {
    constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";  // U+3000
    size_t i = 0;
    while (i < text.size()) {
        if (text.substr(i, kIdeographicSpace.size()) == kIdeographicSpace) {
            i += kIdeographicSpace.size();
        } else if (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n') {
            ++i;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

std::variant<SpeechRequest, RequestError> ParseSpeechRequest(std::string_view rawQuery, size_t maxChars) {
    // The order here decides which error comes first, e.g. missing sex before missing speed.
    std::array<Field, 3> fields{Field{"sex", {}}, Field{"speed", {}}, Field{"ment", {}}};
    Collect(rawQuery, fields);
    for (const Field& field : fields) {
        if (!field.value) return RequestError{"Missing parameter '" + std::string(field.name) + "'."};
        if (field.repeated) return RequestError{"Parameter '" + std::string(field.name) + "' is given more than once."};
    }
    const auto& [sex, speed, ment] = fields;

    SpeechRequest request;
    const Voice* voice = nullptr;
    for (const Voice& candidate : kVoices) {
        if (candidate.sex == *sex.value) voice = &candidate;
    }
    if (!voice) return RequestError{"Unknown value of 'sex' (known: 201)."};
    request.voice = voice->name;

    const Speed* rate = nullptr;
    for (const Speed& candidate : kSpeeds) {
        if (candidate.speed == *speed.value) rate = &candidate;
    }
    if (!rate) return RequestError{"Unknown value of 'speed' (known: 0)."};
    request.wordsPerMinute = rate->wordsPerMinute;

    std::optional<std::string> text = PercentDecode(*ment.value);
    if (!text) return RequestError{"The text 'ment' is not properly percent-encoded."};
    const std::optional<size_t> chars = CountUtf8CodePoints(*text);
    if (!chars) return RequestError{"The text 'ment' is not valid UTF-8."};
    // The synthesizer reads up to the first NUL: refuse rather than speak half the text.
    if (text->find('\0') != std::string::npos) return RequestError{"The text 'ment' contains a NUL character."};
    // This comes before the length check, so "%20%20" is reported as empty.
    if (IsBlank(*text)) return RequestError{"The text 'ment' is empty."};
    // Code points, not bytes, are counted. For example, with maxChars 100, 101 Hanzi (303 bytes)
    // give "has 101 characters; at most 100".
    if (*chars > maxChars) {
        return RequestError{"The text 'ment' has " + std::to_string(*chars) + " characters; at most " +
                            std::to_string(maxChars) + " are allowed."};
    }
    // Last check: e.g. "!!!" passes blank and length but has no letter or digit to say.
    if (!HasSomethingToSpeak(*text)) return RequestError{"The text 'ment' has nothing to speak."};
    // The text is moved in only after every check has passed.
    request.text = std::move(*text);
    return request;
}

std::vector<std::string_view> KnownVoices() {
    std::vector<std::string_view> names;
    for (const Voice& voice : kVoices) names.push_back(voice.name);
    return names;
}
