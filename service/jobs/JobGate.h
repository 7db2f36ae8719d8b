#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>

// How many texts are made at once (jobs) and how many may wait for their turn (queue). A request
// beyond both is turned away at once instead of waiting without end.
class JobGate {
  public:
    JobGate(size_t jobs, size_t queue) : jobs_(jobs == 0 ? 1 : jobs), queue_(queue) {}
    JobGate(const JobGate&) = delete;
    JobGate& operator=(const JobGate&) = delete;

    // A place in line, taken by Enter(); leaving it (destruction) frees the place or the turn.
    class Pass {
      public:
        Pass(Pass&& other) noexcept : gate_(other.gate_), ticket_(other.ticket_), running_(other.running_) {
            other.gate_ = nullptr;
        }
        Pass& operator=(Pass&&) = delete;
        Pass(const Pass&) = delete;
        ~Pass();

        // Waits until it is this pass's turn, first come first served; false when giveUp() turns true
        // first (checked every few milliseconds).
        bool WaitTurn(const std::function<bool()>& giveUp);

      private:
        friend class JobGate;
        Pass(JobGate* gate, uint64_t ticket) : gate_(gate), ticket_(ticket) {}
        JobGate* gate_;
        uint64_t ticket_;
        bool running_ = false;
    };

    // nullopt when the queue is full.
    std::optional<Pass> Enter();

  private:
    const size_t jobs_;
    const size_t queue_;
    std::mutex lock_;
    std::condition_variable changed_;
    size_t running_ = 0;
    std::deque<uint64_t> waiting_;
    uint64_t nextTicket_ = 0;
};
