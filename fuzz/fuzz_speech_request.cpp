// The speech request's query: any bytes give a request or a reason, and a request's text is
// well-formed UTF-8 of at most the allowed length, without NUL, not blank, exactly what was sent.
// Half the inputs are a raw query, the other half any text sent percent-encoded the way a client
// does, which must come back byte for byte whenever it is acceptable.
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "base/PercentDecode.h"
#include "answers/Speakable.h"
#include "answers/SpeechRequest.h"
#include "WellFormedUtf8.h"

namespace {

void Check(bool ok) {
    if (!ok) abort();
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// Whether decoding can fail: a '%' without two hex digits after it.
bool HasBrokenEscape(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') continue;
        if (i + 2 >= text.size() || !IsHex(text[i + 1]) || !IsHex(text[i + 2])) return true;
        i += 2;
    }
    return false;
}

std::string PercentEncodeAll(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out += '%';
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

bool IsBlank(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.substr(i, 3) == "\xE3\x80\x80") {
            i += 2;
        } else if (text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '\n') {
            return false;
        }
    }
    return true;
}

// What any accepted request must be.
void CheckAccepted(const SpeechRequest& request, size_t maxChars) {
    const auto chars = WellFormedCodePoints(request.text);
    Check(chars && *chars >= 1 && *chars <= maxChars);
    Check(request.text.find('\0') == std::string::npos);
    Check(!IsBlank(request.text));
    Check(request.voice == "cmn-latn-pinyin" && request.wordsPerMinute == 175);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const size_t maxChars = 1 + static_cast<unsigned>(in.Int()) % 64;
    const bool sentByClient = in.Bool();
    const std::string_view rest = in.Piece();

    const std::optional<std::string> decoded = PercentDecode(rest);
    Check(decoded.has_value() == !HasBrokenEscape(rest));
    if (decoded) {
        Check(decoded->size() <= rest.size());
        Check(PercentDecode(PercentEncodeAll(*decoded)) == decoded);
    }

    if (!sentByClient) {
        const auto result = ParseSpeechRequest(rest, maxChars);
        if (const auto* request = std::get_if<SpeechRequest>(&result)) CheckAccepted(*request, maxChars);
        return 0;
    }

    const std::string query = "sex=201&speed=0&ment=" + PercentEncodeAll(rest);
    const auto result = ParseSpeechRequest(query, maxChars);
    const auto chars = WellFormedCodePoints(rest);
    const bool acceptable = chars && *chars <= maxChars && rest.find('\0') == std::string_view::npos &&
                            !IsBlank(rest) && HasSomethingToSpeak(rest);
    if (const auto* request = std::get_if<SpeechRequest>(&result)) {
        Check(acceptable && request->text == rest);
        CheckAccepted(*request, maxChars);
    } else {
        Check(!acceptable && !std::get<RequestError>(result).message.empty());
    }
    return 0;
}
