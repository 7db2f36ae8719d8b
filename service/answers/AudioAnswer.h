#pragma once

#include <boost/asio/awaitable.hpp>
#include <filesystem>

#include "answers/Reply.h"
#include "answers/Request.h"

// GET or HEAD /audio/<id>.mp3 (the id in request.wildcard): the finished file, sent from the file as
// browsers expect it (ranges, validators). A partial file is never served.
boost::asio::awaitable<void> AnswerAudio(const std::filesystem::path& folder, Request& request, Reply& reply);
