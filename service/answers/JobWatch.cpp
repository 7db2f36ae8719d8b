/*
 * Starts a speech job and lets a coroutine wait on it without blocking. The job's end callback
 * cancels a timer on the coroutine's executor, and Wait sleeps on that timer up to a limit.
 * Destroying the watch cancels the job and deletes it on the endedJobs pool.
 */
#include "answers/JobWatch.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

namespace asio = boost::asio;

asio::awaitable<std::unique_ptr<JobWatch>> JobWatch::Start(SpeechOrder order, Synthesizer& synthesizer,
                                                           EncoderPool& encoders, JobGate::Pass pass,
                                                           const std::atomic<bool>& stopping,
                                                           asio::thread_pool& endedJobs) {
    // The timer lives on this connection's strand, so a wake-up posted after the state was read
    // cannot be lost.
    const auto executor = co_await asio::this_coro::executor;
    auto wake = std::make_shared<asio::steady_timer>(executor);
    // The callback holds the timer weakly, so an end reported after the watch is gone finds no
    // timer and does nothing.
    auto ended = [executor, weak = std::weak_ptr<asio::steady_timer>(wake)] {
        asio::post(executor, [weak] {
            if (const auto timer = weak.lock()) timer->cancel();
        });
    };
    std::unique_ptr<SpeechJob, std::function<void(SpeechJob*)>> job(
        new SpeechJob(std::move(order), synthesizer, encoders, std::move(pass), stopping, std::move(ended)),
        [&endedJobs](SpeechJob* ending) {
            ending->Cancel();
            asio::post(endedJobs, [ending] { delete ending; });
        });
    co_return std::make_unique<JobWatch>(std::move(wake), std::move(job));
}

asio::awaitable<SpeechJob::State> JobWatch::Wait(std::chrono::milliseconds most) {
    SpeechJob::State state = job_->WaitFor(std::chrono::milliseconds(0));
    if (state != SpeechJob::State::Working) co_return state;
    wake_->expires_after(most);
    // as_tuple hands back the cancel's error instead of throwing it; either way the state is read
    // again, and a timeout leaves it Working.
    const auto waited = asio::as_tuple(asio::use_awaitable);
    co_await wake_->async_wait(waited);
    co_return job_->WaitFor(std::chrono::milliseconds(0));
}
