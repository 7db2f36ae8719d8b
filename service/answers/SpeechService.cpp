#include "answers/SpeechService.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <memory>
#include <thread>
#include <variant>

#include "answers/AudioAnswer.h"
#include "answers/PageReply.h"
#include "answers/Pages.h"
#include "answers/SpeechRequest.h"
#include "answers/TimesAnswer.h"
#include "base/Utf8.h"
#include "jobs/SpeechJob.h"
#include "jobs/TextPieces.h"
#include "storage/AudioStore.h"

namespace asio = boost::asio;

namespace {

size_t Cores() { return std::max(1u, std::thread::hardware_concurrency()); }

// Filler goes out more often than every 100 ms, so that a client reading in blocks of 2048 bytes
// gets a block at least that often even with some delay on the way.
constexpr std::chrono::milliseconds kFillerEvery{80};

// Made outside the coroutine: g++ 12 cannot build one that holds braced lists of string literals.
ReplyHead StreamedPageHead() {
    return {200, {{"Cache-Control", "no-store"}, {"Content-Type", std::string(kHtml)}}, std::nullopt};
}

}  // namespace

SpeechService::SpeechService(const Options& options, Synthesizer& synthesizer, std::optional<ApiKeys> apiKeys)
    : options_(options),
      synthesizer_(synthesizer),
      cache_(options.cacheMib > 0
                 ? std::make_unique<SentenceCache>(options.audioFolder / "cache", options.cacheMib << 20, counters_)
                 : nullptr),
      budget_(options.audioFolder, options.maxAudioMib << 20, options.minFreeMib << 20, cache_.get(), counters_),
      encoders_(Cores()),
      gate_(options.jobs == 0 ? Cores() : options.jobs, options.queue),
      clients_(options_, synthesizer, encoders_, gate_, stopping_, endedJobs_, std::move(apiKeys), cache_.get(),
               budget_) {
    routes_.Add({"GET"}, "/bin/makeColorPlusGuest.jsp",
                [this](Request& request, Reply& reply) { return AnswerSpeech(request, reply); });
    routes_.Add({"GET", "HEAD"}, "/audio/*.mp3",
                [this](Request& request, Reply& reply) { return AnswerAudio(options_.audioFolder, request, reply); });
    routes_.Add({"GET", "HEAD"}, "/audio/*.lrc",
                [this](Request& request, Reply& reply) { return AnswerLrc(options_.audioFolder, request, reply); });
    routes_.Add({"GET", "HEAD"}, "/audio/*.srt",
                [this](Request& request, Reply& reply) { return AnswerSrt(options_.audioFolder, request, reply); });
    clients_.AddTo(routes_);
    Metrics::Gauges& gauges = clients_.Counts().gauges;
    gauges.cacheHits = [this] { return counters_.cacheHits.load(); };
    gauges.cacheMisses = [this] { return counters_.cacheMisses.load(); };
    gauges.audioFolderBytes = [this] { return counters_.audioBytes.load() + counters_.cacheBytes.load(); };
}

SpeechService::~SpeechService() { Finish(); }

void SpeechService::HungUp() {
    if (!stopping_) ++clients_.Counts().clientHangUps;
}

void SpeechService::Finish() {
    stopping_ = true;
    endedJobs_.join();
}

asio::awaitable<void> SpeechService::AnswerSpeech(Request& request, Reply& reply) {
    auto parsed = ParseSpeechRequest(request.Query(), options_.maxChars);
    if (const auto* error = std::get_if<RequestError>(&parsed)) {
        co_await SendPage(reply, 400, error->message);
        co_return;
    }
    SpeechRequest& speech = std::get<SpeechRequest>(parsed);

    // The id is claimed only when the job runs; any id shows whether the Host makes an address.
    const std::string host(request.Header("Host").value_or(""));
    if (!AudioAddress(host, AddressPort(), NewAudioId())) {
        co_await SendPage(reply, 400, "The request has no usable Host header.");
        co_return;
    }
    auto places = clients_.TakePlaces(request, speech.text);
    if (const auto* refused = std::get_if<std::string>(&places)) {
        co_await SendPage(reply, 503, *refused, OneHeader("Retry-After", "5"));
        co_return;
    }
    JobPlaces& taken = std::get<JobPlaces>(places);  // held until the answer ends
    SpeechOrder order = clients_.OrderFor(speech.text, speech.voice, speech.wordsPerMinute, taken);

    // From here on the answer is streamed: its start at once, filler while the audio is made, and
    // the player element only once the audio is whole. It goes out before the job starts, so that an
    // instance killed with a part on disk has sent the start of that part's answer, and one killed
    // sooner has written nothing for a front to give to another instance.
    if (!co_await reply.Begin(StreamedPageHead()) || !co_await reply.Write(PageStart())) {
        HungUp();
        co_return;
    }

    // The job's end wakes this answer at once; its timer lives on this connection's strand, so a
    // wake-up posted after the state was read cannot be lost.
    const auto executor = co_await asio::this_coro::executor;
    auto wake = std::make_shared<asio::steady_timer>(executor);
    auto ended = [executor, weak = std::weak_ptr<asio::steady_timer>(wake)] {
        asio::post(executor, [weak] {
            if (const auto timer = weak.lock()) timer->cancel();
        });
    };
    const std::unique_ptr<SpeechJob, std::function<void(SpeechJob*)>> job(
        new SpeechJob(std::move(order), synthesizer_, encoders_, std::move(taken.pass), stopping_, std::move(ended)),
        [this](SpeechJob* ending) {
            ending->Cancel();
            asio::post(endedJobs_, [ending] { delete ending; });
        });

    for (;;) {
        const SpeechJob::State state = job->WaitFor(std::chrono::milliseconds(0));
        if (state == SpeechJob::State::Working) {
            wake->expires_after(kFillerEvery);
            co_await wake->async_wait(asio::as_tuple(asio::use_awaitable));
            if (job->WaitFor(std::chrono::milliseconds(0)) == SpeechJob::State::Working &&
                !co_await reply.Write(PageFiller())) {
                HungUp();
                co_return;
            }
            continue;
        }
        const std::string end = state == SpeechJob::State::Done
                                    ? PlayerEnd(AudioAddress(host, AddressPort(), job->Id()).value_or(""))
                                    : FailureEnd(job->Failure());
        if (co_await reply.Write(end)) {
            co_await reply.End();
            co_return;
        }
        HungUp();
        co_return;
    }
}
