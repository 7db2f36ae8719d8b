// A request head as the web layer reads it, under limits small enough for the fuzzer to pass.
// Any bytes give a request, a refusal (400, 414, 431) or "not whole yet"; a request never holds a
// byte past the empty line, nor a byte a line or page could be forged with; what follows the head
// changes nothing; and the same bytes get the same answer however they arrive, at once or in pieces.
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "web/RequestHead.h"

namespace {

void Check(bool ok) {
    if (!ok) abort();
}

bool Visible(std::string_view text, bool tabs) {
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b < 0x20 && !(tabs && c == '\t')) || b == 0x7F) return false;
    }
    return true;
}

bool SameRequest(const Request& a, const Request& b) {
    return a.method == b.method && a.target == b.target && a.http10 == b.http10 && a.headers == b.headers;
}

// What the scanner decides when the bytes arrive in pieces of these sizes; the first decision counts.
HeadScanner::Step ScanInPieces(std::string_view bytes, const HeadLimits& limits, std::string_view sizes) {
    HeadScanner scanner(limits);
    size_t have = 0;
    for (size_t i = 0;; ++i) {
        const size_t piece = sizes.empty() ? bytes.size() : 1 + static_cast<unsigned char>(sizes[i % sizes.size()]);
        have = std::min(bytes.size(), have + piece);
        const HeadScanner::Step step = scanner.Scan(bytes.substr(0, have));
        if (step.refusal != 0 || step.length != 0 || have == bytes.size()) return step;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    // Shaped as LimitsFor shapes them, small: the head has room for two whole lines and more than
    // all the empty lines allowed before the request line.
    HeadLimits limits;
    limits.line = 1 + static_cast<unsigned>(in.Int()) % 256;
    limits.lines = 1 + static_cast<unsigned>(in.Int()) % 16;
    limits.head = 2 * limits.line + 64 + static_cast<unsigned>(in.Int()) % 256;
    const std::string_view sizes = in.Piece();
    const std::string_view bytes = in.Piece();

    const ParsedHead parsed = ParseHead(bytes, limits);
    Check(parsed.status == 0 || parsed.status == 400 || parsed.status == 414 || parsed.status == 431);
    Check(!parsed.request || parsed.status == 0);

    const HeadScanner::Step whole = ScanInPieces(bytes, limits, {});
    const HeadScanner::Step pieces = ScanInPieces(bytes, limits, sizes);
    Check(whole.refusal == pieces.refusal && whole.length == pieces.length);
    if (parsed.status == 414 || parsed.status == 431) Check(whole.refusal == parsed.status);

    if (!parsed.request) return 0;
    const Request& request = *parsed.request;
    Check(parsed.length > 0 && parsed.length <= bytes.size() && parsed.length <= limits.head);
    Check(bytes[parsed.length - 1] == '\n');
    Check(request.target.starts_with('/') && Visible(request.target, false));
    Check(request.target.find(' ') == std::string::npos);
    for (const auto& [name, value] : request.headers) {
        Check(!name.empty() && name.find(':') == std::string::npos && Visible(name, false));
        Check(Visible(value, true));
    }

    // A line may end in a bare LF as well as in CRLF, with the same meaning.
    std::string bare;
    bool onlyCrlf = true;
    for (size_t i = 0; i < parsed.length; ++i) {
        if (bytes[i] == '\r' && (i + 1 == parsed.length || bytes[i + 1] != '\n')) onlyCrlf = false;
        if (bytes[i] != '\r') bare += bytes[i];
    }
    if (onlyCrlf) {
        const ParsedHead lf = ParseHead(bare, limits);
        Check(lf.request && lf.length == bare.size() && SameRequest(*lf.request, request));
    }

    // Whatever follows the head, another request included, is no part of it.
    const std::string head(bytes.substr(0, parsed.length));
    for (const std::string& after : {std::string(), std::string("GET /audio/x.mp3 HTTP/1.1\r\nHost: a\r\n\r\n")}) {
        const ParsedHead again = ParseHead(head + after, limits);
        Check(again.request && again.length == parsed.length && SameRequest(*again.request, request));
    }
    return 0;
}
