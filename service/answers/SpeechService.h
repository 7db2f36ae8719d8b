#pragma once

#include <atomic>
#include <memory>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/thread_pool.hpp>

#include "answers/ApiKeys.h"
#include "answers/ClientAnswers.h"
#include "answers/Reply.h"
#include "answers/Request.h"
#include "answers/Routes.h"
#include "base/Options.h"
#include "jobs/EncoderPool.h"
#include "jobs/JobGate.h"
#include "jobs/Synthesizer.h"
#include "storage/SentenceCache.h"
#include "storage/StorageBudget.h"
#include "storage/StorageCounters.h"

// Everything the service answers, and the work behind it: the jobs' gate and encoder threads.
// Handlers run on network threads and never wait there for speech; a job runs on threads of its own.
class SpeechService {
  public:
    SpeechService(const Options& options, Synthesizer& synthesizer, std::optional<ApiKeys> apiKeys = std::nullopt);
    ~SpeechService();  // Finish()
    SpeechService(const SpeechService&) = delete;
    SpeechService& operator=(const SpeechService&) = delete;

    const Routes& Answers() const { return routes_; }
    Metrics& Counts() { return clients_.Counts(); }
    // Cache hits and misses and the folder's bytes, for pages that report on the service.
    const StorageCounters& Counters() const { return counters_; }
    // The port an audio address names when the client's Host names none: --public-port, else this.
    void Listening(int port) { listeningPort_ = port; }
    // Running and waiting jobs end; their pages end without audio and their partial files go.
    void Stop() { stopping_ = true; }
    // Waits for the jobs that ended answers left behind. Call once no handler runs any more.
    void Finish();

  private:
    boost::asio::awaitable<void> AnswerSpeech(Request& request, Reply& reply);
    // An answer its client left before the end (not one the service's stop cut short).
    void HungUp();
    int AddressPort() const { return options_.publicPort != 0 ? options_.publicPort : listeningPort_.load(); }

    const Options options_;
    Synthesizer& synthesizer_;
    std::atomic<int> listeningPort_{80};
    std::atomic<bool> stopping_{false};
    StorageCounters counters_;
    std::unique_ptr<SentenceCache> cache_;  // none with --cache-mib 0
    StorageBudget budget_;
    EncoderPool encoders_;
    JobGate gate_;
    // Ending a job waits for its thread and its pieces on the encoders: done here, off the network.
    boost::asio::thread_pool endedJobs_{1};
    ClientAnswers clients_;
    Routes routes_;
};
