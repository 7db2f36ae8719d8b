/*
 * A mutex-guarded registry of live connections: Enter admits one only while fewer than the fixed
 * maximum are open, Leave drops it, and ShutAll shuts each under that lock.
 */
#include "web/Connections.h"

#include "web/Connection.h"

bool Connections::Enter(Connection* connection) {
    std::lock_guard guard(lock_);
    if (open_.size() >= most_) return false;
    open_.insert(connection);
    return true;
}

void Connections::Leave(Connection* connection) {
    std::lock_guard guard(lock_);
    open_.erase(connection);
}

size_t Connections::Count() {
    std::lock_guard guard(lock_);
    return open_.size();
}

void Connections::ShutAll(bool evenIfAnswering) {
    std::lock_guard guard(lock_);
    for (Connection* connection : open_) connection->Shut(evenIfAnswering);
}
