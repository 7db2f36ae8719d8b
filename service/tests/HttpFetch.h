#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

// One request to the service on loopback and its whole answer, read to the close the service ends
// every answer with. Status 0: no answer in time.
struct HttpAnswer {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;  // chunked bodies joined
    // The first header of that name (any case), or "".
    std::string Header(const std::string& name) const;
};
using HeaderList = std::vector<std::pair<std::string, std::string>>;
HttpAnswer HttpFetch(int port, const std::string& target, const HeaderList& headers = {},
                     const std::string& method = "GET", std::chrono::seconds time = std::chrono::seconds(60));
