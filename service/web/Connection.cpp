#include "web/Connection.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/status.hpp>
#include <array>
#include <cstdio>

#include "answers/PageReply.h"
#include "web/AccessLog.h"
#include "web/Connections.h"

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);

// A client that takes no bytes for this long is gone as far as we are concerned.
constexpr std::chrono::seconds kWriteDeadline{5};
// After its answer a client may still be sending; what it sends is read and dropped for a moment, as
// closing with unread bytes would reset the connection and could take the answer with it.
constexpr std::chrono::seconds kDrainAfterAnswer{1};
constexpr size_t kLeastRead = 4096;
constexpr int kStreamedSendBuffer = 32768;

std::string Hex(size_t value) {
    char text[20];
    std::snprintf(text, sizeof text, "%zx", value);
    return text;
}

}  // namespace

Connection::Connection(tcp::socket socket, const ConnectionRules& rules)
    : rules_(rules), stream_(std::move(socket)), accepted_(std::chrono::steady_clock::now()) {}

void Connection::Shut(bool evenIfAnswering) {
    asio::post(stream_.get_executor(), [self = shared_from_this(), evenIfAnswering] {
        if (!evenIfAnswering && self->phase_ == Phase::Answering) return;
        self->broken_ = true;
        boost::system::error_code ignored;
        self->stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        self->stream_.socket().close(ignored);
    });
}

asio::awaitable<void> Connection::Run(std::shared_ptr<Connection> self) {
    try {
        co_await Serve();
    } catch (...) {
        // Out of memory, most likely: this connection ends, the service goes on.
    }
    boost::system::error_code ignored;
    stream_.socket().close(ignored);
    rules_.connections.Leave(this);
}

asio::awaitable<void> Connection::Serve() {
    // The deadline covers the whole head from the moment of accepting, however slowly it trickles in.
    asio::steady_timer deadline(stream_.get_executor());
    deadline.expires_at(accepted_ + rules_.limits.deadline);
    deadline.async_wait([this, self = shared_from_this()](boost::system::error_code error) {
        if (error || phase_ != Phase::Head) return;
        timedOut_ = true;
        boost::system::error_code ignored;
        stream_.socket().cancel(ignored);
    });

    std::string bytes;
    HeadScanner scanner(rules_.limits);
    HeadScanner::Step step;
    while (step.length == 0) {
        // Grows with what arrives, never past what the limits allow.
        const size_t had = bytes.size();
        const size_t room = std::min(std::max(kLeastRead, had), rules_.limits.head + 2 - had);
        bytes.resize(had + room);
        const auto [error, got] =
            co_await stream_.socket().async_read_some(asio::buffer(bytes.data() + had, room), kNoThrow);
        bytes.resize(had + got);
        if (error) {
            if (timedOut_ && !broken_) co_await Refuse(408);
            co_return;
        }
        step = scanner.Scan(bytes);
        if (step.refusal != 0) {
            deadline.cancel();
            co_await Refuse(step.refusal, step.tooManyLines);
            co_return;
        }
    }
    phase_ = Phase::Answering;
    deadline.cancel();
    ParsedHead parsed = ParseHead(std::string_view(bytes).substr(0, step.length), rules_.limits);
    std::string().swap(bytes);
    if (!parsed.request) {
        co_await Refuse(parsed.status);
        co_return;
    }
    Request& request = *parsed.request;
    boost::system::error_code ignored;
    request.client = stream_.socket().remote_endpoint(ignored).address().to_string();
    headOnly_ = request.method == "HEAD";
    chunked_ = !request.http10;

    Routes::Found found = rules_.routes.Find(request.method, request.Path());
    if (found.handler) {
        request.wildcard = std::move(found.wildcard);
        co_await (*found.handler)(request, *this);
    } else if (found.status == 405) {
        co_await SendPage(*this, 405, DefaultMessage(405), OneHeader("Allow", found.allow));
    } else {
        co_await SendPage(*this, found.status, DefaultMessage(found.status));
    }
    if (!Begun()) co_await SendPage(*this, 500, DefaultMessage(500));
    LogAnswer(request.method, request.Path(), status_);
    co_await Close();
}

asio::awaitable<void> Connection::Refuse(int status, bool tooManyLines) {
    phase_ = Phase::Answering;
    // Past the line or head limits, the text is what made the request too long: the page says how
    // long one may be.
    std::string_view message = DefaultMessage(status);
    if (status == 414 || (status == 431 && !tooManyLines)) message = rules_.tooLongMessage;
    if (tooManyLines) message = "The request has too many header lines.";
    co_await SendPage(*this, status, message);
    LogAnswer("-", "(request head)", status);
    co_await Close();
}

asio::awaitable<void> Connection::Close() {
    phase_ = Phase::Closing;
    if (broken_) co_return;
    boost::system::error_code ignored;
    stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
    stream_.expires_after(kDrainAfterAnswer);
    std::array<char, 4096> drain;
    for (;;) {
        const auto [error, got] = co_await stream_.async_read_some(asio::buffer(drain), kNoThrow);
        if (error) break;
    }
}

asio::awaitable<bool> Connection::Send(std::string_view first, std::string_view second, std::string_view third) {
    if (broken_) co_return false;
    const std::array<asio::const_buffer, 3> buffers{asio::buffer(first), asio::buffer(second), asio::buffer(third)};
    stream_.expires_after(kWriteDeadline);
    const auto [error, sent] = co_await asio::async_write(stream_, buffers, kNoThrow);
    if (error) broken_ = true;
    co_return !error;
}

asio::awaitable<bool> Connection::Begin(ReplyHead head) {
    status_ = head.status;
    if (!head.length && !chunked_) head.headers.emplace_back("Connection", "close");
    std::string text = "HTTP/1.1 " + std::to_string(head.status) + " ";
    text += boost::beast::http::obsolete_reason(static_cast<boost::beast::http::status>(head.status));
    text += "\r\n";
    for (const auto& [name, value] : head.headers) {
        text += name;
        text += ": ";
        text += value;
        text += "\r\n";
    }
    if (!head.length) {
        // A streamed answer trickles: with the kernel's buffer left to grow to megabytes, a client that
        // stopped reading would be noticed only minutes later. This holds a few seconds of filler.
        boost::system::error_code ignored;
        stream_.socket().set_option(asio::socket_base::send_buffer_size(kStreamedSendBuffer), ignored);
    }
    if (head.length) {
        text += "Content-Length: " + std::to_string(*head.length) + "\r\n";
        chunked_ = false;
    } else if (chunked_) {
        text += "Transfer-Encoding: chunked\r\n";
    }
    if (head.length || chunked_) text += "Connection: close\r\n";
    text += "\r\n";
    co_return co_await Send(text);
}

asio::awaitable<bool> Connection::Write(std::string_view bytes) {
    if (headOnly_ || bytes.empty()) co_return !broken_;
    if (!chunked_) co_return co_await Send(bytes);
    const std::string size = Hex(bytes.size()) + "\r\n";
    co_return co_await Send(size, bytes, "\r\n");
}

asio::awaitable<bool> Connection::End() {
    if (headOnly_ || !chunked_) co_return !broken_;
    co_return co_await Send("0\r\n\r\n");
}
