#pragma once

#include <atomic>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>
#include <optional>
#include <string>
#include <variant>

#include "answers/ApiKeys.h"
#include "answers/ClientShares.h"
#include "answers/Readiness.h"
#include "answers/Reply.h"
#include "answers/Request.h"
#include "answers/Routes.h"
#include "base/Metrics.h"
#include "base/Options.h"
#include "jobs/EncoderPool.h"
#include "jobs/JobGate.h"
#include "jobs/SpeechJob.h"
#include "jobs/Synthesizer.h"
#include "storage/SentenceCache.h"
#include "storage/StorageBudget.h"

// The places a job holds while it runs or waits: its turn in the queue, its client's share and the
// room its audio will take in the storage.
struct JobPlaces {
    JobGate::Pass pass;
    std::optional<ClientShares::Share> share;
    std::shared_ptr<StorageBudget::Reservation> room;
};

// Everything answered beside the program's own protocol: health, readiness and metrics for
// operators, the OpenAI-compatible speech for other tools, and the page for browsers. It also
// decides, for every speech request of any kind, whether a job may be started for it.
class ClientAnswers {
  public:
    ClientAnswers(const Options& options, Synthesizer& synthesizer, EncoderPool& encoders, JobGate& gate,
                  const std::atomic<bool>& stopping, boost::asio::thread_pool& endedJobs,
                  std::optional<ApiKeys> apiKeys, SentenceCache* cache, StorageBudget& budget);

    void AddTo(Routes& routes);

    // A place for a job of this request's text, or why there is none (the instance cannot speak, its
    // audio would not fit in the storage, the client has its share, the queue is full): the caller
    // answers 503 at once.
    std::variant<JobPlaces, std::string> TakePlaces(const Request& request, std::string_view text);
    // The job of a text that got its places: its pieces, the cache, its room, and the counts.
    SpeechOrder OrderFor(std::string text, std::string voice, int wordsPerMinute, JobPlaces& places);

    Metrics& Counts() { return metrics_; }

  private:
    boost::asio::awaitable<void> AnswerHealth(Request& request, Reply& reply);
    boost::asio::awaitable<void> AnswerReady(Request& request, Reply& reply);
    boost::asio::awaitable<void> AnswerMetrics(Request& request, Reply& reply);
    boost::asio::awaitable<void> AnswerModels(Request& request, Reply& reply);
    boost::asio::awaitable<void> AnswerOpenAiSpeech(Request& request, Reply& reply);
    boost::asio::awaitable<void> AnswerHome(Request& request, Reply& reply);
    boost::asio::awaitable<void> AnswerHomeForm(Request& request, Reply& reply);
    bool KeyAdmitted(const Request& request) const;
    bool HasSubtitles(const std::string& id) const;
    bool ForOperators(const Request& request) const;

    const Options& options_;
    Synthesizer& synthesizer_;
    EncoderPool& encoders_;
    JobGate& gate_;
    const std::atomic<bool>& stopping_;
    boost::asio::thread_pool& endedJobs_;
    const std::optional<ApiKeys> apiKeys_;
    SentenceCache* const cache_;  // none with --cache-mib 0
    StorageBudget& budget_;
    Metrics metrics_;
    ClientShares shares_;
    Readiness readiness_;
};
