#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One request as a handler sees it: the head only (a body is never read).
struct Request {
    std::string method;
    std::string target;  // as sent: the path and the query, still percent-encoded
    bool http10 = false;
    std::vector<std::pair<std::string, std::string>> headers;  // in order; values without surrounding blanks
    std::string client;                                        // the peer's address, e.g. "127.0.0.1"
    std::string wildcard;                                      // what the route's '*' stood for

    std::string_view Path() const;
    std::string_view Query() const;  // after the '?', or empty
    // The value of a header whose name matches without regard to case; nullopt when it is missing or
    // given more than once (two Host lines name no one host).
    std::optional<std::string_view> Header(std::string_view name) const;
};
