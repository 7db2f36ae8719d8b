/*
 * Writes one HTTP/1.1 request by hand, adding a Host header unless the caller gave one, plus
 * Connection: close. It reads through StreamClient until the service closes or time runs out, then
 * splits the raw answer into the status line, header lines and body.
 */
#include "HttpFetch.h"

#include <strings.h>

#include "StreamClient.h"

std::string HttpAnswer::Header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
    }
    return "";
}

HttpAnswer HttpFetch(int port, const std::string& target, const HeaderList& headers, const std::string& method,
                     std::chrono::seconds time) {
    std::string head = method + " " + target + " HTTP/1.1\r\n";
    bool host = false;
    for (const auto& [name, value] : headers) {
        head += name + ": " + value + "\r\n";
        host = host || strcasecmp(name.c_str(), "Host") == 0;
    }
    if (!host) head += "Host: 127.0.0.1:" + std::to_string(port) + "\r\n";
    head += "Connection: close\r\n\r\n";

    StreamClient client(port);
    HttpAnswer answer;
    if (!client.Send(head) || !client.Read(time)) return answer;
    const std::string& raw = client.Received();
    const size_t headEnd = raw.find("\r\n\r\n");
    if (headEnd == std::string::npos || !raw.starts_with("HTTP/1.1 ")) return answer;
    size_t at = raw.find("\r\n") + 2;
    // Each line between the status line and the blank line is split at its first colon, with the
    // value starting at its first non-space character; lines without a colon are skipped.
    while (at < headEnd + 2) {
        const size_t end = raw.find("\r\n", at);
        const std::string line = raw.substr(at, end - at);
        const size_t colon = line.find(':');
        if (colon != std::string::npos) {
            answer.headers.emplace_back(line.substr(0, colon), line.substr(line.find_first_not_of(' ', colon + 1)));
        }
        at = end + 2;
    }
    answer.body = answer.Header("Transfer-Encoding") == "chunked" ? ChunkedBody(raw) : raw.substr(headEnd + 4);
    // The three status digits follow the nine characters of "HTTP/1.1 ", whose presence was
    // checked above.
    answer.status = std::stoi(raw.substr(9, 3));
    return answer;
}
