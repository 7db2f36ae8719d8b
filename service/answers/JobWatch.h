#pragma once

#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <functional>
#include <memory>

#include "jobs/SpeechJob.h"

// A job started for an answer, and the answer's way to wait for it on the network threads without
// blocking them: the job's end wakes a timer on the connection's strand. Ending the watch ends the
// job; waiting for its thread happens on endedJobs, off the network.
class JobWatch {
  public:
    // Call from the answer's coroutine; the order is made into a job at once.
    static boost::asio::awaitable<std::unique_ptr<JobWatch>> Start(SpeechOrder order, Synthesizer& synthesizer,
                                                                   EncoderPool& encoders, JobGate::Pass pass,
                                                                   const std::atomic<bool>& stopping,
                                                                   boost::asio::thread_pool& endedJobs);
    JobWatch(std::shared_ptr<boost::asio::steady_timer> wake,
             std::unique_ptr<SpeechJob, std::function<void(SpeechJob*)>> job)
        : wake_(std::move(wake)), job_(std::move(job)) {}

    // The job's state once it has ended or the time is up.
    boost::asio::awaitable<SpeechJob::State> Wait(std::chrono::milliseconds most);
    SpeechJob& Job() { return *job_; }

  private:
    std::shared_ptr<boost::asio::steady_timer> wake_;
    std::unique_ptr<SpeechJob, std::function<void(SpeechJob*)>> job_;
};
