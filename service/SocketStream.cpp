/*
 * Implements the HTTP library's stream over a connection whose first bytes were already read.
 * Reads hand out those saved bytes first, from `read_` onward, and only then wait on the socket
 * with `poll` and call `recv`. Writes wait for the socket to accept data and then `send`. Both
 * waits give up after the timeouts fixed at construction. The two address queries turn the
 * kernel's peer or local address into text for the library.
 */
#include "SocketStream.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace {

// `poll` is retried on EINTR with the full timeout again, so a signal can lengthen the wait.
// POLLHUP and POLLERR count as ready, so the following `recv` or `send` reports the close or error
// instead of waiting. A timeout (0) gives false.
bool Ready(int socket, short events, int timeoutMs) {
    pollfd ready{socket, events, 0};
    int polled;
    do {
        polled = poll(&ready, 1, timeoutMs);
    } while (polled < 0 && errno == EINTR);
    return polled > 0 && (ready.revents & (events | POLLHUP | POLLERR));
}

// Only IPv4 and IPv6 are described. For any other family `ip` becomes empty and `port` is left as
// it was.
void Describe(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text);
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text);
        port = ntohs(v6.sin6_port);
    }
    ip = text;
}

}  // namespace

// While saved bytes remain, the stream is readable without asking the socket.
bool SocketStream::is_readable() const { return read_ < pending_.size() || Ready(socket_, POLLIN, readTimeoutMs_); }

bool SocketStream::is_writable() const { return Ready(socket_, POLLOUT, writeTimeoutMs_); }

ssize_t SocketStream::read(char* ptr, size_t size) {
    if (read_ < pending_.size()) {
        // One call never mixes saved and socket bytes. With 10 saved bytes left and `size` 4096,
        // it returns 10, and the next call reaches the socket.
        const size_t count = std::min(size, pending_.size() - read_);
        std::memcpy(ptr, pending_.data() + read_, count);
        read_ += count;
        return static_cast<ssize_t>(count);
    }
    // A timeout returns -1, the same as an error. `recv` returning 0 means the peer closed.
    if (!Ready(socket_, POLLIN, readTimeoutMs_)) return -1;
    ssize_t got;
    do {
        got = recv(socket_, ptr, size, 0);
    } while (got < 0 && errno == EINTR);
    return got;
}

ssize_t SocketStream::write(const char* ptr, size_t size) {
    if (!is_writable()) return -1;
    ssize_t sent;
    do {
        // MSG_NOSIGNAL makes writing to a closed peer fail with an error rather than raise
        // SIGPIPE.
        sent = send(socket_, ptr, size, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return sent;
}

void SocketStream::get_remote_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // If the query fails, `ip` and `port` keep whatever the caller passed in.
    if (getpeername(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) Describe(address, ip, port);
}

void SocketStream::get_local_ip_and_port(std::string& ip, int& port) const {
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) == 0) Describe(address, ip, port);
}
