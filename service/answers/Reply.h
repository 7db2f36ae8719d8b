#pragma once

#include <boost/asio/awaitable.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The status line and headers of an answer. Without a length the body is sent chunked (or, to an
// HTTP/1.0 client, up to the close); every answer ends its connection.
struct ReplyHead {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<uint64_t> length;
};

// How a handler answers. Begin sends the head at once; Write sends each piece of the body as the
// handler makes it. Write returns false once the client has gone, has stopped reading, or the
// service is stopping: the handler then ends and gives up what it was making. To a HEAD request
// the head alone goes out and Write sends nothing.
class Reply {
  public:
    virtual ~Reply() = default;
    virtual boost::asio::awaitable<bool> Begin(ReplyHead head) = 0;
    virtual boost::asio::awaitable<bool> Write(std::string_view bytes) = 0;
    virtual boost::asio::awaitable<bool> End() = 0;
    virtual bool Begun() const = 0;
};
