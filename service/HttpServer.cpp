#include "HttpServer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "Pages.h"
#include "SocketStream.h"

namespace {

// Clients still sending their heads each hold a thread; these many leave room for the rest.
constexpr size_t kConnectionThreads = 128;
constexpr int kReadTimeoutMs = 5000;
constexpr int kWriteTimeoutMs = 5000;

const char* Reason(int status) {
    switch (status) {
        case 408: return "Request Timeout";
        case 414: return "URI Too Long";
        case 431: return "Request Header Fields Too Large";
        default: return "Bad Request";
    }
}

// An answer for a head the library never sees. The client may still be sending: what it sends is
// read and dropped for a moment, as closing with unread bytes would reset the connection and could
// take the answer with it.
void AnswerHead(int socket, int status, std::string_view message) {
    const std::string page = ErrorPage(status, message);
    std::string answer = "HTTP/1.1 ";
    answer += std::to_string(status);
    answer += ' ';
    answer += Reason(status);
    answer += "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: ";
    answer += std::to_string(page.size());
    answer += "\r\nConnection: close\r\n\r\n";
    answer += page;
    SocketStream stream(socket, "", 200, kWriteTimeoutMs);
    for (std::string_view left = answer; !left.empty();) {
        const ssize_t sent = stream.write(left.data(), left.size());
        if (sent <= 0) break;
        left.remove_prefix(static_cast<size_t>(sent));
    }
    shutdown(socket, SHUT_WR);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    char drain[16384];
    while (std::chrono::steady_clock::now() < until && stream.read(drain, sizeof drain) > 0) {}
    std::fprintf(stderr, "- (request head) %d\n", status);
}

void Restore(const ShortHead& shortened, httplib::Request& request) {
    if (shortened.target) request.target = *shortened.target;
    for (const auto& [name, value] : shortened.headers) {
        const auto [from, to] = request.headers.equal_range(name);
        for (auto it = from; it != to; ++it) {
            if (it->second == kShortenedValue) {
                it->second = value;
                break;
            }
        }
    }
    // Never compressed: the filler of a streamed page must reach the client as it is sent, and the
    // audio is compressed already.
    request.headers.erase("Accept-Encoding");
}

}  // namespace

HttpServer::HttpServer(const RequestLimits& limits, std::string tooLongMessage)
    : limits_(limits), tooLongMessage_(std::move(tooLongMessage)) {
    new_task_queue = [] { return new httplib::ThreadPool(kConnectionThreads); };
}

bool HttpServer::WidenBacklog() {
    // The library listens with a backlog of 5, built in. A burst of clients overflows it, and the
    // kernel then resets connections the client already counts as open (seen with 16 at once on a
    // busy machine). Listening again on the bound socket only changes the backlog.
    return ::listen(svr_sock_, SOMAXCONN) == 0;
}

bool HttpServer::process_and_close_socket(socket_t sock) {
    const RequestHead head = ReadRequestHead(sock, limits_, stopping_);
    bool served = false;
    int headStatus = 0;
    switch (head.outcome) {
        case RequestHead::Outcome::Whole:
            if (const auto shortened = ShortenHead(head.head)) {
                SocketStream stream(sock, shortened->head + head.rest, kReadTimeoutMs, kWriteTimeoutMs);
                bool closed = false;
                served = process_request(stream, true, closed,
                                         [&](httplib::Request& request) { Restore(*shortened, request); });
            } else {
                AnswerHead(sock, headStatus = 414, tooLongMessage_);
            }
            break;
        case RequestHead::Outcome::TooLong: AnswerHead(sock, headStatus = 414, tooLongMessage_); break;
        case RequestHead::Outcome::TooManyLines:
            AnswerHead(sock, headStatus = 431, "The request has too many header lines.");
            break;
        case RequestHead::Outcome::TimedOut:
            AnswerHead(sock, headStatus = 408, "The request did not arrive in time.");
            break;
        case RequestHead::Outcome::Closed:
        case RequestHead::Outcome::Stopped: break;
    }
    if (headStatus != 0 && headAnswered_) headAnswered_(headStatus);
    shutdown(sock, SHUT_RDWR);
    close(sock);
    return served;
}
