/*
 * Enter admits a request only while running plus waiting stays below jobs plus queue: with jobs 2
 * and queue 3, a sixth request is refused. WaitTurn lets the pass at the front of the line start
 * once fewer than jobs are running. The destructor gives back the running slot, or removes the
 * ticket from the line, and then wakes the other waiters.
 */
#include "jobs/JobGate.h"

#include <algorithm>

std::optional<JobGate::Pass> JobGate::Enter() {
    std::lock_guard guard(lock_);
    if (running_ + waiting_.size() >= jobs_ + queue_) return std::nullopt;
    const uint64_t ticket = nextTicket_++;
    waiting_.push_back(ticket);
    return Pass(this, ticket);
}

bool JobGate::Pass::WaitTurn(const std::function<bool()>& giveUp) {
    if (!gate_) return false;
    if (running_) return true;
    std::unique_lock guard(gate_->lock_);
    while (gate_->running_ >= gate_->jobs_ || gate_->waiting_.front() != ticket_) {
        if (giveUp()) return false;
        gate_->changed_.wait_for(guard, std::chrono::milliseconds(20));
    }
    gate_->waiting_.pop_front();
    ++gate_->running_;
    running_ = true;
    gate_->changed_.notify_all();
    return true;
}

JobGate::Pass::~Pass() {
    if (!gate_) return;
    {
        std::lock_guard guard(gate_->lock_);
        if (running_) {
            --gate_->running_;
        } else {
            auto& waiting = gate_->waiting_;
            waiting.erase(std::find(waiting.begin(), waiting.end(), ticket_));
        }
    }
    gate_->changed_.notify_all();
}
