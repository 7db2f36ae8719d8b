#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/signal_set.hpp>
#include <cstddef>
#include <functional>
#include <string>

#include "answers/Routes.h"
#include "web/Connection.h"
#include "web/Connections.h"
#include "web/RequestHead.h"

struct WebSettings {
    std::string listen = "127.0.0.1";
    int port = 80;  // 0: any free one
    size_t maxConnections = 1024;
    size_t threads = 2;
    HeadLimits limits;
    std::string tooLongMessage;
};

// Accepts connections and serves each on one io_context shared by a few threads; no thread is
// ever a connection's own. SIGTERM and SIGINT are taken from the moment it is made.
class WebServer {
  public:
    WebServer(WebSettings settings, const Routes& routes);
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // The port bound, or -1.
    int Bind();
    // Serves until SIGTERM or SIGINT. A stop calls stopping() first, closes every connection still
    // reading its head at once, gives answers a moment to end and then closes every connection.
    void Run(const std::function<void()>& stopping);

  private:
    boost::asio::awaitable<void> Accept();
    boost::asio::awaitable<void> Stop(const std::function<void()>& stopping);

    const WebSettings settings_;
    boost::asio::io_context io_;
    boost::asio::signal_set signals_;
    boost::asio::ip::tcp::acceptor acceptor_;
    Connections connections_;
    const ConnectionRules rules_;
};
