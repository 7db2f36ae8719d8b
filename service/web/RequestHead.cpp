/*
 * Watches a request head as its bytes arrive and parses it once whole. HeadScanner::Scan keeps its
 * place between calls, so each new byte is looked at once. It refuses with 414 or 431 as soon as a
 * line, the line count or the head's total size passes its limit, and it reports the head's length
 * once the empty line is found. ParseHead runs a fresh scanner over the bytes, then splits the
 * accepted head into lines and gives 400 for the first malformed one. LimitsFor sizes the limits
 * from the longest text allowed.
 */
#include "web/RequestHead.h"

namespace {

// RFC 9110 token characters, as methods and header names are made of.
bool IsToken(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        const bool alnum = (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
        if (!alnum && std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos) return false;
    }
    return true;
}

// Visible ASCII and any byte above it: a target with a space, a control or DEL is no target.
bool IsTarget(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F) return false;
    }
    return true;
}

bool IsFieldValue(std::string_view text) {
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && b != '\t') || b == 0x7F) return false;
    }
    return true;
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// Exactly two spaces are required. For "GET /a HTTP/1.1", a is 3 and b is 6. The target must begin
// with '/', so a target of "*" or one in absolute form is refused.
bool ParseRequestLine(std::string_view line, Request& request) {
    const size_t a = line.find(' ');
    if (a == std::string_view::npos) return false;
    const size_t b = line.find(' ', a + 1);
    if (b == std::string_view::npos || line.find(' ', b + 1) != std::string_view::npos) return false;
    const std::string_view method = line.substr(0, a);
    const std::string_view target = line.substr(a + 1, b - a - 1);
    const std::string_view version = line.substr(b + 1);
    if (!IsToken(method) || !IsTarget(target) || target.front() != '/') return false;
    if (version != "HTTP/1.1" && version != "HTTP/1.0") return false;
    request.method = method;
    request.target = target;
    request.http10 = version == "HTTP/1.0";
    return true;
}

// A blank between the name and the colon makes the name no token, so that line is refused, and so
// is a folded line that starts with a blank. An empty value passes.
bool ParseHeaderLine(std::string_view line, Request& request) {
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || !IsToken(line.substr(0, colon))) return false;
    const std::string_view value = TrimBlanks(line.substr(colon + 1));
    if (!IsFieldValue(value)) return false;
    request.headers.emplace_back(line.substr(0, colon), value);
    return true;
}

}  // namespace

HeadLimits LimitsFor(size_t maxChars) {
    HeadLimits limits;
    // A code point is at most 4 bytes of UTF-8, each sent as %XX; room besides for the path, the
    // other parameters and the Referer's scheme and host.
    limits.line = maxChars * 12 + 4096;
    // With maxChars 1000, line is 12000 + 4096 = 16096 and head is 2 * 16096 + 16384 = 48576.
    limits.head = 2 * limits.line + 16384;
    return limits;
}

HeadScanner::Step HeadScanner::Scan(std::string_view bytes) {
    Step step;
    // Scanning resumes at scanned_, so every call must pass the same buffer, grown.
    for (size_t end; (end = bytes.find('\n', scanned_)) != std::string_view::npos;) {
        // The CR is not counted. For "GET / HTTP/1.1\r\n" starting at 0, the LF is at 15, so the
        // length is 15 - 0 - 1 = 14.
        const size_t length = end - lineStart_ - (end > lineStart_ && bytes[end - 1] == '\r' ? 1 : 0);
        scanned_ = lineStart_ = end + 1;
        if (length > limits_.line) {
            // Before the request line, the too-long line is the request line itself, hence 414;
            // after it, the line is a header, hence 431.
            step.refusal = haveRequestLine_ ? 431 : 414;
            return step;
        }
        // Every line counts, blank ones and the closing empty line included. With lines at 100,
        // the 102nd line is refused.
        if (++lines_ > limits_.lines + 1) {
            step.refusal = 431;
            step.tooManyLines = true;
            return step;
        }
        // lineStart_ is the number of bytes consumed through this line's LF.
        if (lineStart_ > limits_.head) {
            step.refusal = 431;
            return step;
        }
        // The head's length includes the empty line that ends it.
        if (length == 0 && haveRequestLine_) {
            step.length = lineStart_;
            return step;
        }
        // Empty lines before the request line neither end the head nor count as the request line.
        if (length > 0) haveRequestLine_ = true;
    }
    scanned_ = bytes.size();
    // An unfinished line may end in the CR of its CRLF.
    if (bytes.size() - lineStart_ > limits_.line + 1) {
        step.refusal = haveRequestLine_ ? 431 : 414;
    } else if (bytes.size() > limits_.head) {
        step.refusal = 431;
    }
    return step;
}

ParsedHead ParseHead(std::string_view bytes, const HeadLimits& limits) {
    ParsedHead parsed;
    // The scanner is fresh, so each call scans again from byte 0.
    HeadScanner scanner(limits);
    const HeadScanner::Step step = scanner.Scan(bytes);
    // No refusal and no length means the head is not whole yet: status stays 0.
    if (step.refusal != 0 || step.length == 0) {
        parsed.status = step.refusal;
        return parsed;
    }
    Request request;
    bool first = true;
    std::string_view head = bytes.substr(0, step.length);
    // The accepted head always ends in an LF, so find never fails inside this loop.
    while (!head.empty()) {
        const size_t end = head.find('\n');
        std::string_view line = head.substr(0, end);
        head.remove_prefix(end + 1);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.empty()) {
            if (first) continue;  // empty lines before the request line are passed over
            break;
        }
        const bool ok = first ? ParseRequestLine(line, request) : ParseHeaderLine(line, request);
        if (!ok) {
            parsed.status = 400;
            return parsed;
        }
        first = false;
    }
    parsed.request = std::move(request);
    parsed.length = step.length;
    return parsed;
}
