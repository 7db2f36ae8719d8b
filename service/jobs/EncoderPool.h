#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The threads that encode MP3, shared by every job: encoding costs several times what speaking
// costs, and it is the part that runs on every core at once. A task is only taken when a thread
// is free to start it, so the audio waiting to be encoded never piles up in a queue.
class EncoderPool {
  public:
    explicit EncoderPool(size_t threads);
    ~EncoderPool();  // lets running tasks end, then joins
    EncoderPool(const EncoderPool&) = delete;
    EncoderPool& operator=(const EncoderPool&) = delete;

    size_t Threads() const { return threads_.size(); }

    // Waits for a free thread and hands it the task. false, with the task dropped, when giveUp()
    // turns true first (checked every few milliseconds) or the pool is closing.
    bool Run(std::function<void()> task, const std::function<bool()>& giveUp);

  private:
    void Work();

    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_;
    size_t idle_ = 0;
    bool closing_ = false;
    std::vector<std::thread> threads_;
};
