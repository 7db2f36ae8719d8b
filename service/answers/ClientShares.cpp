/*
 * Counts jobs held per client address under one lock: Take adds one unless the limit is reached,
 * and a Share's destructor takes it back and drops entries that reach zero.
 */
#include "answers/ClientShares.h"

std::optional<ClientShares::Share> ClientShares::Take(const IpAddress& client) {
    std::lock_guard guard(lock_);
    size_t& held = held_[client];
    if (most_ != 0 && held >= most_) {
        if (held == 0) held_.erase(client);
        return std::nullopt;
    }
    ++held;
    return Share(this, client);
}

ClientShares::Share::~Share() {
    // A moved-from Share has no owner and gives nothing back.
    if (!shares_) return;
    std::lock_guard guard(shares_->lock_);
    const auto it = shares_->held_.find(client_);
    if (it != shares_->held_.end() && --it->second == 0) shares_->held_.erase(it);
}
