#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "ApiKeys.h"
#include "AudioSweeper.h"
#include "ClientAnswers.h"
#include "EncoderPool.h"
#include "HttpServer.h"
#include "JobGate.h"
#include "Options.h"
#include "Synthesizer.h"

class SpeechServer {
  public:
    SpeechServer(const Options& options, Synthesizer& synthesizer, std::optional<ApiKeys> apiKeys = std::nullopt);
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

    const Options options_;
    Synthesizer& synthesizer_;
    int port_ = -1;
    std::atomic<bool> stopping_{false};
    EncoderPool encoders_;
    JobGate gate_;
    ClientAnswers answers_;
    HttpServer http_;  // after what its handlers use: it is stopped and joined before they go
    std::unique_ptr<AudioSweeper> sweeper_;
};
