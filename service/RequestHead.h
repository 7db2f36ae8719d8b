#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What one request's head may cost. The request line carries the whole text, percent-encoded, and
// the client repeats it in its Referer line, so both grow with the longest text allowed.
struct RequestLimits {
    size_t line = 0;                            // bytes of one line, without its end
    size_t lines = 100;                         // header lines
    std::chrono::milliseconds deadline{10000};  // for the whole head, however slowly it trickles in
};
RequestLimits LimitsFor(size_t maxChars);

struct RequestHead {
    enum class Outcome { Whole, Closed, TooLong, TooManyLines, TimedOut, Stopped };
    Outcome outcome = Outcome::Closed;
    std::string head;  // up to and with the empty line
    std::string rest;  // bytes that came after it
};

// Reads a request head from the socket within the limits. Gives up when *stopping turns true
// (checked every 100 ms).
RequestHead ReadRequestHead(int socket, const RequestLimits& limits, const std::atomic<bool>& stopping);

// The HTTP library refuses lines of more than 8 KiB, and it is built with that limit. A head whose
// lines are longer is handed to it shortened: the request line without its query, a long header
// line without its value. What was taken out is put back into the parsed request (see Restore).
struct ShortHead {
    std::string head;
    std::optional<std::string> target;                         // the whole target, when shortened
    std::vector<std::pair<std::string, std::string>> headers;  // name and whole value of each shortened line
};
// The value a shortened header line is left with.
inline constexpr std::string_view kShortenedValue = "(shortened)";
// nullopt when a long line cannot be shortened (a long path, or no request or header shape).
std::optional<ShortHead> ShortenHead(std::string_view head);
