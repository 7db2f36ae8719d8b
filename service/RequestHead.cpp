/*
 * Reads an HTTP request head straight from the socket, holding it to a byte limit per line, a
 * count of header lines and one deadline for the whole head. Bytes that arrive after the empty
 * line are handed back with it, so they are not lost. For a complete head, ShortenHead then
 * rewrites it for a parser with a shorter line limit: an over-long request line loses its query,
 * and an over-long header line keeps its name with a placeholder value. The original values are
 * recorded so they can be put back after parsing.
 */
#include "RequestHead.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>

namespace {

// Well inside the library's limit.
constexpr size_t kLibraryLine = 4096;
// The longest path or header name a shortened line may keep; a longer one makes the whole head
// unshortenable.
constexpr size_t kLongestPath = 1024;

std::string_view TrimEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) {
        line.remove_suffix(1);
    }
    return line;
}

}  // namespace

RequestLimits LimitsFor(size_t maxChars) {
    RequestLimits limits;
    // A code point is at most 4 bytes of UTF-8, each sent as %XX; room besides for the path, the
    // other parameters and the Referer's scheme and host.
    limits.line = maxChars * 12 + 4096;
    return limits;
}

RequestHead ReadRequestHead(int socket, const RequestLimits& limits, const std::atomic<bool>& stopping) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + limits.deadline;
    RequestHead result;
    std::string& bytes = result.head;
    // lineStart is where the current line begins; scanned is where the next search for a newline
    // resumes, so bytes already searched are not searched again after each recv.
    size_t lineStart = 0, scanned = 0, lines = 0;
    char buffer[16384];
    for (;;) {
        // Each complete line: its length, and whether it is the empty line that ends the head.
        for (size_t end; (end = bytes.find('\n', scanned)) != std::string::npos; scanned = lineStart) {
            // The length leaves out the "\n" and a "\r" just before it: "GET / HTTP/1.1\r\n" is 16
            // bytes and counts as 14.
            const size_t length = end - lineStart - (end > lineStart && bytes[end - 1] == '\r' ? 1 : 0);
            lineStart = end + 1;
            if (length > limits.line) {
                result.outcome = RequestHead::Outcome::TooLong;
                return result;
            }
            // An empty line ends the head only after some non-empty line, so blank lines before
            // the request line are passed over.
            if (length == 0 && lines > 0) {
                result.rest = bytes.substr(lineStart);
                bytes.resize(lineStart);
                result.outcome = RequestHead::Outcome::Whole;
                return result;
            }
            // The request line is counted too, hence the + 1: with the default of 100, the 102nd
            // non-empty line fails.
            if (length > 0 && ++lines > limits.lines + 1) {
                result.outcome = RequestHead::Outcome::TooManyLines;
                return result;
            }
        }
        scanned = bytes.size();
        // An unfinished line already longer than the limit, plus one byte for a "\r" whose "\n"
        // has not come yet, fails now instead of waiting for its end, which keeps the buffer
        // bounded.
        if (bytes.size() - lineStart > limits.line + 1) {
            result.outcome = RequestHead::Outcome::TooLong;
            return result;
        }
        if (stopping) {
            result.outcome = RequestHead::Outcome::Stopped;
            return result;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            result.outcome = RequestHead::Outcome::TimedOut;
            return result;
        }
        pollfd ready{socket, POLLIN, 0};
        // Waiting at most 100 ms at a time rechecks the stop flag and the deadline at least that
        // often.
        const int polled = poll(&ready, 1, static_cast<int>(std::min<long long>(left, 100)));
        // A poll error other than an interruption leaves the outcome at Closed.
        if (polled < 0 && errno != EINTR) return result;
        if (polled <= 0) continue;
        const ssize_t got = recv(socket, buffer, sizeof buffer, 0);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (got <= 0) return result;  // closed
        bytes.append(buffer, static_cast<size_t>(got));
    }
}

std::optional<ShortHead> ShortenHead(std::string_view head) {
    ShortHead shortened;
    bool first = true;
    while (!head.empty()) {
        const size_t end = head.find('\n');
        const std::string_view whole = head.substr(0, end == std::string_view::npos ? head.size() : end + 1);
        head.remove_prefix(whole.size());
        const std::string_view line = TrimEnd(whole);
        // Lines within the library's limit after trimming are copied as they came, line ending
        // included.
        if (line.size() <= kLibraryLine) {
            shortened.head += whole;
        } else if (first) {
            // METHOD SP TARGET SP VERSION; the library routes by the path, which stays.
            const size_t a = line.find(' ');
            // The target lies between the first and the last space, as in "GET /speak?q=…
            // HTTP/1.1"; a line with only one space has no version and cannot be shortened.
            const size_t b = line.rfind(' ');
            if (a == std::string_view::npos || b == a) return std::nullopt;
            const std::string_view target = line.substr(a + 1, b - a - 1);
            const std::string_view path = target.substr(0, target.find('?'));
            // A target holding a space means the line had more than two spaces, so it does not
            // have the request shape.
            if (path.size() > kLongestPath || target.find(' ') != std::string_view::npos) return std::nullopt;
            shortened.target = std::string(target);
            // The rebuilt line keeps the method, the path without its query and the version, for
            // example "GET /speak HTTP/1.1\r\n".
            shortened.head += line.substr(0, a + 1);
            shortened.head += path;
            shortened.head += line.substr(b);
            shortened.head += "\r\n";
        } else {
            const size_t colon = line.find(':');
            if (colon == std::string_view::npos || colon == 0 || colon > kLongestPath) return std::nullopt;
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
            shortened.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
            shortened.head += line.substr(0, colon + 1);
            shortened.head += " ";
            shortened.head += kShortenedValue;
            shortened.head += "\r\n";
        }
        first = false;
    }
    return shortened;
}
