#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

// POST /v1/audio/speech as OpenAI's API defines it, so that tools written for that API read Chinese
// through this service. Only what this service can honour is accepted; the rest is refused in the
// API's own error shape, which those tools show to their users.

enum class AudioFormat { Mp3, Wav };

struct OpenAiSpeechRequest {
    std::string text;   // UTF-8
    std::string voice;  // espeak-ng voice name
    int wordsPerMinute = 0;
    AudioFormat format = AudioFormat::Mp3;
};

struct ApiError {
    int status = 400;
    std::string message;
    std::string type = "invalid_request_error";
    std::string param;  // the field at fault; empty: none
    std::string code;   // empty: none
};

// The largest body worth reading for a text of maxChars characters: each may take 12 bytes as a
// JSON escape pair (\ud83d\ude00), and the other fields fit in 4 KiB.
size_t MostSpeechBodyBytes(size_t maxChars);

std::variant<OpenAiSpeechRequest, ApiError> ParseOpenAiSpeech(std::string_view body, size_t maxChars);

// {"error":{"message":...,"type":...,"param":...,"code":...}}
std::string ApiErrorJson(const ApiError& error);
ApiError WrongKeyError();
ApiError BodyTooLargeError(size_t maxChars);

// GET /v1/models: every model name a request may give.
std::string ModelsJson();

const char* AudioContentType(AudioFormat format);

// The engine's rate for OpenAI's speed (0.25 to 4.0, 1 normal): geometric on each side of 1, so
// that the whole range stays within what the engine can do and every step changes the pace.
int WordsPerMinuteForSpeed(double speed);
