#include "jobs/EncoderPool.h"

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>

EncoderPool::EncoderPool(size_t threads) {
    if (threads == 0) threads = 1;
    for (size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

EncoderPool::~EncoderPool() {
    {
        std::lock_guard guard(lock_);
        closing_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

bool EncoderPool::Run(std::function<void()> task, const std::function<bool()>& giveUp) {
    std::unique_lock guard(lock_);
    // One task per idle thread at most: a task waits here, in its owner, not in the pool.
    while (!closing_ && tasks_.size() >= idle_) {
        if (giveUp()) return false;
        changed_.wait_for(guard, std::chrono::milliseconds(20));
    }
    if (closing_) return false;
    tasks_.push_back(std::move(task));
    changed_.notify_all();
    return true;
}

void EncoderPool::Work() {
    // Encoding is bulk work that takes every core it is given; the threads that keep answers flowing
    // and speak the next piece must not wait behind it. Linux keeps a nice value per thread.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 5);
    std::unique_lock guard(lock_);
    for (;;) {
        ++idle_;
        changed_.notify_all();
        changed_.wait(guard, [this] { return closing_ || !tasks_.empty(); });
        --idle_;
        if (tasks_.empty()) return;  // closing
        std::function<void()> task = std::move(tasks_.front());
        tasks_.pop_front();
        guard.unlock();
        task();
        task = nullptr;  // what it held goes before the thread waits again
        guard.lock();
    }
}
