#pragma once

#include <boost/asio/awaitable.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "answers/Reply.h"

inline constexpr std::string_view kHtml = "text/html; charset=utf-8";

// What a refusal says when its handler has nothing more precise.
std::string_view DefaultMessage(int status);

using HeaderList = std::vector<std::pair<std::string, std::string>>;
// g++ 12 cannot build a coroutine that holds a braced list of string literals: one header made here.
HeaderList OneHeader(std::string name, std::string value);

// An error page (see ErrorPage) as the whole answer.
boost::asio::awaitable<void> SendPage(Reply& reply, int status, std::string_view message, HeaderList headers = {});
