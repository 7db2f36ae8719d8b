#pragma once

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>

#include "base/ClientAddress.h"

// How many jobs, running or waiting, each client address has: one client must not take every
// place while others wait (--per-client).
class ClientShares {
  public:
    explicit ClientShares(size_t most) : most_(most) {}  // 0: no limit
    ClientShares(const ClientShares&) = delete;
    ClientShares& operator=(const ClientShares&) = delete;

    // One job's place in its client's share; leaving it (destruction) gives the place back.
    class Share {
      public:
        Share(Share&& other) noexcept : shares_(other.shares_), client_(other.client_) { other.shares_ = nullptr; }
        Share& operator=(Share&&) = delete;
        ~Share();

      private:
        friend class ClientShares;
        Share(ClientShares* shares, const IpAddress& client) : shares_(shares), client_(client) {}
        ClientShares* shares_;
        IpAddress client_;
    };

    // nullopt when the client has its most already.
    std::optional<Share> Take(const IpAddress& client);

  private:
    struct Less {
        bool operator()(const IpAddress& a, const IpAddress& b) const { return a.bytes < b.bytes; }
    };
    const size_t most_;
    std::mutex lock_;
    std::map<IpAddress, size_t, Less> held_;  // only clients holding at least one
};
