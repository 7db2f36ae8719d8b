#pragma once

#include <boost/asio/awaitable.hpp>
#include <filesystem>

#include "answers/Reply.h"
#include "answers/Request.h"

// GET or HEAD /audio/<id>.lrc and /audio/<id>.srt (the id in request.wildcard): the sentence times
// the job wrote beside finished audio, UTF-8.
boost::asio::awaitable<void> AnswerLrc(const std::filesystem::path& folder, Request& request, Reply& reply);
boost::asio::awaitable<void> AnswerSrt(const std::filesystem::path& folder, Request& request, Reply& reply);
