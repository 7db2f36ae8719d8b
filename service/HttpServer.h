#pragma once

#include <httplib.h>

#include <atomic>
#include <functional>
#include <string>

#include "RequestHead.h"

// cpp-httplib's server with our own reading of each request head: a deadline for the whole head
// (a client that sends a line every few seconds must not keep a connection thread forever), lines
// as long as our texts need, and more connection threads than the library's few, so that clients
// still sending their heads leave room for the others. One request per connection.
class HttpServer : public httplib::Server {
  public:
    // tooLongMessage: what a client whose request line is too long reads.
    HttpServer(const RequestLimits& limits, std::string tooLongMessage);
    // Once bound: room for a burst of connections waiting to be accepted.
    bool WidenBacklog();
    // Makes connections still reading their heads give up; call before stop().
    void Stopping() { stopping_ = true; }
    bool IsStopping() const { return stopping_; }
    // Told the status of each answer given to a head the library never saw (408, 414, 431).
    void OnHeadAnswer(std::function<void(int)> counted) { headAnswered_ = std::move(counted); }

  private:
    bool process_and_close_socket(socket_t sock) override;

    const RequestLimits limits_;
    const std::string tooLongMessage_;
    std::atomic<bool> stopping_{false};
    std::function<void(int)> headAnswered_;
};
