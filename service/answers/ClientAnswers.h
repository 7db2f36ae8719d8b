#pragma once

#include <httplib.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "ApiKeys.h"
#include "ClientAddress.h"
#include "ClientShares.h"
#include "EncoderPool.h"
#include "JobGate.h"
#include "Metrics.h"
#include "Options.h"
#include "Readiness.h"
#include "Synthesizer.h"

// The places a job holds while it runs or waits: its turn in the queue and its client's share.
struct JobPlaces {
    JobGate::Pass pass;
    std::optional<ClientShares::Share> share;
};

// Everything answered beside the program's own protocol: health, readiness and metrics for
// operators, the OpenAI-compatible speech for other tools, and the page for browsers. It also
// decides, for every speech request of any kind, whether a job may be started for it.
class ClientAnswers {
  public:
    ClientAnswers(const Options& options, Synthesizer& synthesizer, EncoderPool& encoders, JobGate& gate,
                  const std::atomic<bool>& stopping, std::optional<ApiKeys> apiKeys);

    void Register(httplib::Server& server);

    // A place for a job of this request, or why there is none (the instance is not ready, the client
    // has its share, the queue is full): the caller answers 503 at once.
    std::variant<JobPlaces, std::string> TakePlaces(const httplib::Request& request);

    Metrics& Counts() { return metrics_; }

  private:
    void AnswerHealth(const httplib::Request& request, httplib::Response& response);
    void AnswerReady(const httplib::Request& request, httplib::Response& response);
    void AnswerMetrics(const httplib::Request& request, httplib::Response& response);
    void AnswerModels(const httplib::Request& request, httplib::Response& response);
    void AnswerOpenAiSpeech(const httplib::Request& request, httplib::Response& response);
    void AnswerHome(const httplib::Request& request, httplib::Response& response);
    void AnswerHomeForm(const httplib::Request& request, httplib::Response& response);
    bool KeyAdmitted(const httplib::Request& request) const;
    bool ForOperators(const httplib::Request& request, httplib::Response& response);

    const Options& options_;
    Synthesizer& synthesizer_;
    EncoderPool& encoders_;
    JobGate& gate_;
    const std::atomic<bool>& stopping_;
    const std::optional<ApiKeys> apiKeys_;
    Metrics metrics_;
    ClientShares shares_;
    Readiness readiness_;
};

// The peer of a request as the service sees it (no header believed).
IpAddress PeerOf(const httplib::Request& request);
