#include "web/Server.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <csignal>
#include <memory>
#include <thread>
#include <vector>

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

constexpr auto kNoThrow = asio::as_tuple(asio::use_awaitable);
// After a stop, answers under way have this long to end (a speech page ends at once, without
// audio) before every connection is closed.
constexpr std::chrono::milliseconds kAnswersEndWithin{1000};

}  // namespace

WebServer::WebServer(WebSettings settings, const Routes& routes)
    : settings_(std::move(settings)),
      signals_(io_, SIGTERM, SIGINT),
      acceptor_(io_),
      connections_(settings_.maxConnections),
      rules_{routes, settings_.limits, settings_.tooLongMessage, connections_} {}

int WebServer::Bind() {
    boost::system::error_code error;
    tcp::resolver resolver(io_);
    const auto found = resolver.resolve(settings_.listen, std::to_string(settings_.port),
                                        tcp::resolver::passive | tcp::resolver::numeric_service, error);
    if (error || found.empty()) return -1;
    const tcp::endpoint endpoint = *found.begin();
    acceptor_.open(endpoint.protocol(), error);
    // REUSEADDR allows a quick restart; REUSEPORT is left off, as it would let a second service bind
    // the same port and silently take half the requests.
    if (!error) acceptor_.set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) acceptor_.bind(endpoint, error);
    if (!error) acceptor_.listen(asio::socket_base::max_listen_connections, error);
    if (error) return -1;
    return acceptor_.local_endpoint().port();
}

void WebServer::Run(const std::function<void()>& stopping) {
    asio::co_spawn(io_, Accept(), asio::detached);
    asio::co_spawn(io_, Stop(stopping), asio::detached);
    std::vector<std::thread> threads;
    for (size_t i = 1; i < settings_.threads; ++i) threads.emplace_back([this] { io_.run(); });
    io_.run();
    for (std::thread& thread : threads) thread.join();
}

asio::awaitable<void> WebServer::Accept() {
    for (;;) {
        auto [error, socket] = co_await acceptor_.async_accept(asio::make_strand(io_), kNoThrow);
        if (error == asio::error::operation_aborted || !acceptor_.is_open()) co_return;
        if (error) {
            // Out of file descriptors, most likely: the waiting connections stay in the backlog.
            asio::steady_timer pause(io_, std::chrono::milliseconds(50));
            co_await pause.async_wait(kNoThrow);
            continue;
        }
        const auto strand = socket.get_executor();
        auto connection = std::make_shared<Connection>(std::move(socket), rules_);
        // Over the limit a connection is closed at once; those already open go on undisturbed.
        if (!connections_.Enter(connection.get())) continue;
        Connection& started = *connection;
        asio::co_spawn(strand, started.Run(std::move(connection)), asio::detached);
    }
}

asio::awaitable<void> WebServer::Stop(const std::function<void()>& stopping) {
    const auto [error, signalNumber] = co_await signals_.async_wait(kNoThrow);
    (void)signalNumber;
    if (stopping) stopping();
    boost::system::error_code ignored;
    acceptor_.close(ignored);
    const auto until = std::chrono::steady_clock::now() + kAnswersEndWithin;
    asio::steady_timer pause(io_);
    while (connections_.Count() > 0 && std::chrono::steady_clock::now() < until) {
        // Again and again: an answer that has ended since is closed without its moment of draining.
        connections_.ShutAll(false);
        pause.expires_after(std::chrono::milliseconds(20));
        co_await pause.async_wait(kNoThrow);
    }
    connections_.ShutAll(true);
}
