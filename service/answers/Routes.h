#pragma once

#include <boost/asio/awaitable.hpp>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "answers/Reply.h"
#include "answers/Request.h"

using Handler = std::function<boost::asio::awaitable<void>(Request&, Reply&)>;

// The one place that says which handler answers which method and path. A pattern is a path, or a
// path with one '*' that stands for a run of characters without '/' (e.g. "/audio/*.mp3"); the
// handler finds that run in Request::wildcard. The first route added that matches wins.
class Routes {
  public:
    void Add(std::vector<std::string> methods, std::string pattern, Handler handler);

    struct Found {
        const Handler* handler = nullptr;
        std::string wildcard;
        int status = 404;   // without a handler: 404, or 405 when the path is known to other methods
        std::string allow;  // with 405: the methods the path has, e.g. "GET, HEAD"
    };
    Found Find(std::string_view method, std::string_view path) const;

  private:
    struct Route {
        std::vector<std::string> methods;
        std::string pattern;
        Handler handler;
    };
    std::vector<Route> routes_;
};
