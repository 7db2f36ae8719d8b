/*
 * Runs one HTTP exchange per call over loopback from a chosen 127.x source address and splits what
 * comes back into status, head and body. Connect and SendAll are shared by Exchange, which reads
 * until the service closes, and by HeldRequest, which reads only the status line and then keeps
 * the socket open until it is destroyed. PostRequest, GetRequest and SpeechGet only build request
 * text, each with Connection: close so that the service ends the answer by closing. Chunked bodies
 * are undone through ChunkedBody from StreamClient.
 */
#include "LoopbackClient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "StreamClient.h"

namespace {

// Binds the socket to the source address before connecting, so the service sees each test client
// as a different peer. SO_RCVTIMEO bounds each single recv, not the whole exchange. Returns -1 and
// closes the socket if bind or connect fails.
int Connect(int port, std::string_view from, std::chrono::seconds limit) {
    const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (sock < 0) return -1;
    sockaddr_in source{};
    source.sin_family = AF_INET;
    inet_pton(AF_INET, std::string(from).c_str(), &source.sin_addr);
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(static_cast<uint16_t>(port));
    target.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{static_cast<time_t>(limit.count()), 0};
    setsockopt(sock, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (bind(sock, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0 ||
        connect(sock, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0) {
        close(sock);
        return -1;
    }
    return sock;
}

// Loops because send may take only part of the bytes; MSG_NOSIGNAL turns a closed peer into a
// false result instead of SIGPIPE.
bool SendAll(int sock, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = send(sock, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(sent));
    }
    return true;
}

}  // namespace

// took runs from before the connect to after the socket is closed. On any failure before a head is
// parsed, status stays 0 and head and body stay empty.
Exchanged Exchange(int port, std::string_view request, std::string_view from, std::chrono::seconds limit) {
    Exchanged answer;
    const auto start = std::chrono::steady_clock::now();
    const int sock = Connect(port, from, limit);
    if (sock < 0 || !SendAll(sock, request)) {
        if (sock >= 0) close(sock);
        return answer;
    }
    std::string raw;
    char chunk[65536];
    // Ends when the service closes, on an error, or when a recv waits longer than limit.
    for (ssize_t got; (got = recv(sock, chunk, sizeof chunk, 0)) > 0;) raw.append(chunk, static_cast<size_t>(got));
    close(sock);
    answer.took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    const size_t headEnd = raw.find("\r\n\r\n");
    if (headEnd == std::string::npos || !raw.starts_with("HTTP/1.1 ")) return answer;
    // For "HTTP/1.1 200 OK", the three characters after the nine-byte prefix give 200.
    answer.status = std::stoi(raw.substr(9, 3));
    // Keeps the CRLF of the last header line but not the blank line after it.
    answer.head = raw.substr(0, headEnd + 2);
    answer.body = answer.head.find("Transfer-Encoding: chunked") != std::string::npos ? ChunkedBody(raw)
                                                                                      : raw.substr(headEnd + 4);
    return answer;
}

// Content-Length is counted from body. extraHeaders goes straight before the blank line, so each
// header in it must end in CRLF, e.g. "X-Test-Client: a\r\n".
std::string PostRequest(std::string_view path, std::string_view body, std::string_view extraHeaders) {
    std::string request = "POST ";
    request += path;
    request += " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: ";
    request += std::to_string(body.size());
    request += "\r\n";
    request += extraHeaders;
    request += "\r\n";
    request += body;
    return request;
}

std::string GetRequest(std::string_view path, std::string_view extraHeaders) {
    std::string request = "GET ";
    request += path;
    request += " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    request += extraHeaders;
    request += "\r\n";
    return request;
}

std::string SpeechGet(std::string_view text) {
    return GetRequest("/bin/makeColorPlusGuest.jsp?sex=201&speed=0&ment=" + EncodeLikeClient(text));
}

// Reads only until the first CRLF has arrived, or the peer closes, or a recv waits 20 seconds; the
// rest of the answer stays unread in the socket.
HeldRequest::HeldRequest(int port, std::string_view request, std::string_view from) {
    socket_ = Connect(port, from, std::chrono::seconds(20));
    if (socket_ < 0 || !SendAll(socket_, request)) return;
    std::string raw;
    char chunk[4096];
    for (ssize_t got; raw.find("\r\n") == std::string::npos && (got = recv(socket_, chunk, sizeof chunk, 0)) > 0;)
        raw.append(chunk, static_cast<size_t>(got));
    statusLine_ = raw.substr(0, raw.find("\r\n"));
}

HeldRequest::~HeldRequest() {
    if (socket_ >= 0) close(socket_);
}
