/*
 * Serves a job's sentence-time files (.lrc, .srt) from the audio folder. Each public entry first
 * checks the request's id with IsAudioId, then builds the file's path and passes it, with its
 * content type, to AnswerTimes, which reads the whole file into memory and sends it with its exact
 * length and no-store.
 */
#include "answers/TimesAnswer.h"

#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "answers/PageReply.h"
#include "storage/AudioStore.h"

namespace {

// A few kilobytes a text: read whole.
std::optional<std::string> ReadTimes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing or unopenable file gives nullopt, which AnswerTimes turns into the 404 about
    // expired times.
    if (!in) return std::nullopt;
    std::string times{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    // An empty file yields an empty string, which is sent as a 200 with length 0.
    return times;
}

// g++ 12 cannot build a coroutine that holds braced lists of string literals: made out here.
ReplyHead TimesHead(const char* type, size_t length) {
    return {200, {{"Content-Type", type}, {"Cache-Control", "no-store"}}, length};
}

boost::asio::awaitable<void> AnswerTimes(const std::filesystem::path& path, const char* type, Reply& reply) {
    const std::optional<std::string> times = ReadTimes(path);
    if (!times) {
        co_await SendPage(reply, 404, "These times do not exist or have expired.");
        co_return;
    }
    // Each step runs only if the one before yielded true, so a failed Begin or Write sends nothing
    // more and skips End.
    if (co_await reply.Begin(TimesHead(type, times->size())) && co_await reply.Write(*times)) co_await reply.End();
}

}  // namespace

boost::asio::awaitable<void> AnswerLrc(const std::filesystem::path& folder, Request& request, Reply& reply) {
    // An id that IsAudioId rejects never reaches LrcPath and gets the generic 404, not the
    // expired-times one.
    if (!IsAudioId(request.wildcard)) {
        co_await SendPage(reply, 404, DefaultMessage(404));
        co_return;
    }
    co_await AnswerTimes(LrcPath(folder, request.wildcard), "text/plain; charset=utf-8", reply);
}

boost::asio::awaitable<void> AnswerSrt(const std::filesystem::path& folder, Request& request, Reply& reply) {
    if (!IsAudioId(request.wildcard)) {
        co_await SendPage(reply, 404, DefaultMessage(404));
        co_return;
    }
    co_await AnswerTimes(SrtPath(folder, request.wildcard), "application/x-subrip; charset=utf-8", reply);
}
