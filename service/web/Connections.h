#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <unordered_set>

class Connection;

// The open connections, at most a fixed number of them.
class Connections {
  public:
    explicit Connections(size_t most) : most_(most) {}
    // false when all places are taken.
    bool Enter(Connection* connection);
    void Leave(Connection* connection);
    size_t Count();
    void ShutAll(bool evenIfAnswering);

  private:
    const size_t most_;
    std::mutex lock_;
    std::unordered_set<Connection*> open_;  // each alive while it is here: it leaves before it goes
};
