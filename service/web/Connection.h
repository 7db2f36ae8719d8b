#pragma once

#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <chrono>
#include <memory>
#include <string>

#include "answers/Reply.h"
#include "answers/Request.h"
#include "answers/Routes.h"
#include "web/RequestHead.h"

class Connections;

// What every connection shares.
struct ConnectionRules {
    const Routes& routes;
    HeadLimits limits;
    std::string tooLongMessage;  // the 414 page's sentence
    Connections& connections;
};

// One accepted connection: reads one request head within its limits and deadline, hands it to its
// handler and ends. Runs on a strand of its own; Shut may be called from any thread.
class Connection : public std::enable_shared_from_this<Connection>, public Reply {
  public:
    Connection(boost::asio::ip::tcp::socket socket, const ConnectionRules& rules);

    // Never throws: whatever goes wrong (a broken write, no memory) ends this connection alone. `self`
    // is this connection: held by the coroutine, it lives as long as the coroutine runs.
    boost::asio::awaitable<void> Run(std::shared_ptr<Connection> self);
    // Closes the connection now; while it answers a request, only when evenIfAnswering.
    void Shut(bool evenIfAnswering);

    boost::asio::awaitable<bool> Begin(ReplyHead head) override;
    boost::asio::awaitable<bool> Write(std::string_view bytes) override;
    boost::asio::awaitable<bool> End() override;
    bool Begun() const override { return status_ != 0; }

  private:
    enum class Phase { Head, Answering, Closing };
    boost::asio::awaitable<void> Serve();
    boost::asio::awaitable<bool> Send(std::string_view first, std::string_view second = {},
                                      std::string_view third = {});
    boost::asio::awaitable<void> Refuse(int status, bool tooManyLines = false);
    boost::asio::awaitable<void> Close();

    const ConnectionRules& rules_;
    boost::beast::tcp_stream stream_;
    const std::chrono::steady_clock::time_point accepted_;
    std::atomic<Phase> phase_{Phase::Head};
    bool timedOut_ = false;
    bool broken_ = false;  // a write failed or the connection was shut: nothing more is sent
    bool headOnly_ = false;
    bool chunked_ = false;
    int status_ = 0;
};
