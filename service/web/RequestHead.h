#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string_view>

#include "answers/Request.h"

// What one request's head may cost. The request line carries the whole text, percent-encoded, and
// the client repeats it in its Referer line, so both grow with the longest text allowed; the
// whole head is those two and a small allowance, and no connection ever holds more.
struct HeadLimits {
    size_t line = 0;  // the request line, and any one header line, without its end
    size_t head = 0;  // everything up to and with the empty line that ends the head
    size_t lines = 100;
    std::chrono::milliseconds deadline{10000};  // for the whole head, from the moment of accepting
};
HeadLimits LimitsFor(size_t maxChars);

// Follows a head as its bytes arrive, looking at each byte once. A line ends at LF, with or
// without a CR before it, here and in ParseHead alike.
class HeadScanner {
  public:
    explicit HeadScanner(const HeadLimits& limits) : limits_(limits) {}
    struct Step {
        size_t length = 0;          // once whole: the head's bytes, with the empty line
        int refusal = 0;            // 414 or 431 as soon as a limit is passed
        bool tooManyLines = false;  // with 431: the count of lines, not their length, was passed
    };
    // `bytes` is everything received so far; neither field set: more is needed.
    Step Scan(std::string_view bytes);

  private:
    const HeadLimits limits_;
    size_t scanned_ = 0;
    size_t lineStart_ = 0;
    size_t lines_ = 0;  // empty lines before the request line count too
    bool haveRequestLine_ = false;
};

struct ParsedHead {
    std::optional<Request> request;  // the head was whole and well formed
    int status = 0;                  // else 400, 414 or 431; 0: the head is not whole yet
    size_t length = 0;               // with a request: the bytes of the head
};
// The head at the start of `bytes`, within the limits (its deadline aside). Never reads past the
// empty line: whatever follows is no request.
ParsedHead ParseHead(std::string_view bytes, const HeadLimits& limits);
