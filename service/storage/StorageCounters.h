#pragma once

#include <atomic>
#include <cstdint>

// What the storage does, as plain counters anyone may read at any time (health and metrics pages).
// Bytes are this instance's last view of the shared folder; hits and misses count its own pieces.
struct StorageCounters {
    std::atomic<uint64_t> cacheHits{0};
    std::atomic<uint64_t> cacheMisses{0};
    std::atomic<uint64_t> cacheBytes{0};
    std::atomic<uint64_t> audioBytes{0};  // finished audio, its side files and partial files being written
    std::atomic<uint64_t> filesRemovedForSpace{0};
    std::atomic<uint64_t> jobsRefusedForSpace{0};
};
