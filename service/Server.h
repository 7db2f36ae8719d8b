#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "AudioSweeper.h"
#include "EncoderPool.h"
#include "HttpServer.h"
#include "JobGate.h"
#include "Options.h"
#include "Synthesizer.h"
#include "storage/SentenceCache.h"
#include "storage/StorageBudget.h"
#include "storage/StorageCounters.h"

class SpeechServer {
  public:
    SpeechServer(const Options& options, Synthesizer& synthesizer);
    SpeechServer(const SpeechServer&) = delete;
    SpeechServer& operator=(const SpeechServer&) = delete;

    // Binds the listening socket; returns the port bound, or -1.
    int Bind();
    // Serves until Stop(); false if serving could not start.
    bool Serve();
    // Ends the running jobs (their answers end without audio, their parts are removed) and serving.
    void Stop();

  private:
    void AnswerSpeech(const httplib::Request& request, httplib::Response& response);
    void AnswerAudio(const httplib::Request& request, httplib::Response& response);
    void AnswerTimes(const httplib::Request& request, httplib::Response& response);

  public:
    StorageCounters& Counters() { return counters_; }

  private:
    const Options options_;
    Synthesizer& synthesizer_;
    int port_ = -1;
    std::atomic<bool> stopping_{false};
    StorageCounters counters_;
    std::unique_ptr<SentenceCache> cache_;
    std::unique_ptr<StorageBudget> budget_;
    EncoderPool encoders_;
    JobGate gate_;
    HttpServer http_;  // after what its handlers use: it is stopped and joined before they go
    std::unique_ptr<AudioSweeper> sweeper_;
};
