/*
 * Validates OpenAI-style speech requests and maps them to the engine's settings. ParseOpenAiSpeech
 * checks a JSON body field by field and returns the first problem as an ApiError, which
 * ApiErrorJson renders in OpenAI's error shape. Several model and voice names are accepted as
 * aliases, and each speech speed becomes an espeak-ng rate. Small helpers give the models list,
 * the fixed errors, a body size cap and the audio content type.
 */
#include "answers/OpenAiSpeech.h"

#include <array>
#include <boost/json/src.hpp>
#include <cmath>

#include "base/Utf8.h"

namespace json = boost::json;

namespace {

// The service has one voice and one model; OpenAI's names are taken as other names of them, since
// many tools let their users pick only from those.
constexpr std::string_view kOwnModel = "tarvinel-cmn";
constexpr std::array<std::string_view, 4> kModels{kOwnModel, "tts-1", "tts-1-hd", "gpt-4o-mini-tts"};
constexpr std::string_view kOwnVoice = "cmn";
constexpr std::array<std::string_view, 14> kVoiceNames{kOwnVoice, "alloy", "ash",   "ballad", "coral",
                                                       "echo",    "fable", "onyx",  "nova",   "sage",
                                                       "shimmer", "verse", "marin", "cedar"};
constexpr std::string_view kEngineVoice = "cmn-latn-pinyin";

// espeak-ng's own bounds for its rate, and its default.
constexpr double kSlowest = 80, kNormal = 175, kFastest = 450;

// A linear scan is enough, since the lists hold at most 14 names.
template <size_t N>
bool Known(const std::array<std::string_view, N>& names, std::string_view name) {
    for (const std::string_view known : names) {
        if (known == name) return true;
    }
    return false;
}

// Status stays 400 and type stays invalid_request_error; only the message and the field name are
// set.
ApiError Invalid(std::string message, std::string param) {
    ApiError error;
    error.message = std::move(message);
    error.param = std::move(param);
    return error;
}

// Counts ASCII whitespace and the three-byte ideographic space as empty, as the page's form does;
// an empty text is blank too.
bool IsBlank(std::string_view text) {
    while (!text.empty()) {
        if (text.front() == ' ' || text.front() == '\t' || text.front() == '\n' || text.front() == '\r' ||
            text.front() == '\f' || text.front() == '\v') {
            text.remove_prefix(1);
        } else if (text.starts_with("\u3000")) {  // the ideographic space
            text.remove_prefix(3);
        } else {
            return false;
        }
    }
    return true;
}

std::string Names(const auto& names) {
    std::string list;
    for (const std::string_view name : names) {
        if (!list.empty()) list += ", ";
        list += name;
    }
    return list;
}

}  // namespace

// For maxChars 1000 this allows 12*1000+4096 = 16096 bytes.
size_t MostSpeechBodyBytes(size_t maxChars) { return 12 * maxChars + 4096; }

int WordsPerMinuteForSpeed(double speed) {
    // Speed is measured in factors of 4 from normal, so 0.5 and 2 are each half a step.
    const double steps = std::log(speed) / std::log(4.0);  // -1 at 0.25, 0 at 1, 1 at 4
    // Below 1 the rate moves toward 80 and above 1 toward 450. For example, 0.5 gives
    // 175*sqrt(80/175) ≈ 118 and 2 gives 175*sqrt(450/175) ≈ 281, while 0.25 and 4 land on 80 and
    // 450 exactly.
    const double wpm =
        steps < 0 ? kNormal * std::pow(kSlowest / kNormal, -steps) : kNormal * std::pow(kFastest / kNormal, steps);
    return static_cast<int>(std::lround(wpm));
}

std::variant<OpenAiSpeechRequest, ApiError> ParseOpenAiSpeech(std::string_view body, size_t maxChars) {
    json::parse_options options;
    options.max_depth = 4;  // the request is flat; a deep nest is only an attack on the parser
    std::error_code error;
    // Parsing into an error code keeps malformed or too-deep JSON from throwing; the parser's
    // message goes back to the client.
    const json::value parsed = json::parse(json::string_view(body.data(), body.size()), error, {}, options);
    if (error) return Invalid("We could not parse the JSON body of your request: " + error.message() + ".", "");
    const json::object* fields = parsed.if_object();
    if (!fields) return Invalid("The body of your request must be a JSON object.", "");

    OpenAiSpeechRequest request;
    // Every accepted voice name is spoken with this one engine voice; the name given only has to
    // be on the list.
    request.voice = std::string(kEngineVoice);

    // Fields are checked in the order model, voice, response_format, speed, input, and only the
    // first failure is returned.
    const json::value* model = fields->if_contains("model");
    if (!model) return Invalid("You must provide a model parameter.", "model");
    // A model that is not a string gets the same refusal as an unknown name.
    if (!model->is_string() || !Known(kModels, model->get_string()))
        return Invalid("The model is not available here; use one of: " + Names(kModels) + ".", "model");

    const json::value* voice = fields->if_contains("voice");
    if (!voice) return Invalid("You must provide a voice parameter.", "voice");
    if (!voice->is_string() || !Known(kVoiceNames, voice->get_string()))
        return Invalid("The voice is not available here; use one of: " + Names(kVoiceNames) + ".", "voice");

    // When absent, the format stays Mp3; any other value or type is refused.
    if (const json::value* format = fields->if_contains("response_format")) {
        if (format->is_string() && format->get_string() == "mp3") {
            request.format = AudioFormat::Mp3;
        } else if (format->is_string() && format->get_string() == "wav") {
            request.format = AudioFormat::Wav;
        } else {
            return Invalid("This service makes response_format mp3 or wav only.", "response_format");
        }
    }

    double speed = 1.0;
    if (const json::value* given = fields->if_contains("speed")) {
        if (!given->is_number()) return Invalid("The speed must be a number from 0.25 to 4.0.", "speed");
        speed = given->to_number<double>();
        // The test is written as a negated range so that NaN would also fail; integers such as 2
        // pass through to_number<double>.
        if (!(speed >= 0.25 && speed <= 4.0)) return Invalid("The speed must be a number from 0.25 to 4.0.", "speed");
    }
    // Without a speed field this is WordsPerMinuteForSpeed(1.0) = 175.
    request.wordsPerMinute = WordsPerMinuteForSpeed(speed);

    const json::value* input = fields->if_contains("input");
    if (!input) return Invalid("You must provide an input parameter.", "input");
    if (!input->is_string()) return Invalid("The input must be a string.", "input");
    const json::string& text = input->get_string();
    const std::string_view view(text.data(), text.size());
    // The parser accepts only valid UTF-8, escapes included; counted here for the limit.
    const std::optional<size_t> chars = CountUtf8CodePoints(view);
    if (!chars) return Invalid("The input is not valid UTF-8.", "input");
    // The engine reads up to the first NUL: refuse rather than speak half the text.
    if (view.find('\0') != std::string_view::npos) return Invalid("The input contains a NUL character.", "input");
    if (IsBlank(view)) return Invalid("The input is empty.", "input");
    // The limit counts code points, not bytes: ten Chinese characters count as 10, though they
    // take 30 bytes.
    if (*chars > maxChars)
        return Invalid("The input has " + std::to_string(*chars) + " characters; at most " + std::to_string(maxChars) +
                           " are allowed.",
                       "input");
    request.text = std::string(view);
    return request;
}

// An empty param or code is written as null rather than as an empty string.
std::string ApiErrorJson(const ApiError& error) {
    json::object inner;
    inner["message"] = error.message;
    inner["type"] = error.type;
    inner["param"] = error.param.empty() ? json::value(nullptr) : json::value(error.param);
    inner["code"] = error.code.empty() ? json::value(nullptr) : json::value(error.code);
    json::object outer;
    outer["error"] = std::move(inner);
    return json::serialize(outer);
}

// A 401 with no param; the type stays invalid_request_error.
ApiError WrongKeyError() {
    ApiError error;
    error.status = 401;
    error.message = "Incorrect API key provided. Send a key this service knows as 'Authorization: Bearer KEY'.";
    error.code = "invalid_api_key";
    return error;
}

// A 413 pointing at input; maxChars only fills in the message.
ApiError BodyTooLargeError(size_t maxChars) {
    ApiError error;
    error.status = 413;
    error.message =
        "The request body is too large: the input may have at most " + std::to_string(maxChars) + " characters.";
    error.param = "input";
    return error;
}

std::string ModelsJson() {
    json::array models;
    for (const std::string_view name : kModels) {
        // created is a fixed 0 for each listed name.
        models.push_back(json::object{{"id", name}, {"object", "model"}, {"created", 0}, {"owned_by", "tarvinel"}});
    }
    return json::serialize(json::object{{"object", "list"}, {"data", std::move(models)}});
}

// Any format other than Wav gives audio/mpeg.
const char* AudioContentType(AudioFormat format) { return format == AudioFormat::Wav ? "audio/wav" : "audio/mpeg"; }
