#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>

#include "storage/SentenceCache.h"
#include "storage/StorageCounters.h"

// Keeps the audio folder (finished audio, its side files, partial files being written) and the piece cache
// together under a cap, and the disk from filling. A job reserves the bytes its text is expected to
// take before it starts; while the folder and cache near the cap, the files used longest ago go
// first (finished audio and cache entries alike, never a partial file being written). Without room, under
// the cap or on the disk, no reservation is made.
class StorageBudget {
  public:
    // maxBytes 0: no cap. minFreeBytes: what the disk must keep free beyond every reservation.
    StorageBudget(std::filesystem::path audioFolder, uint64_t maxBytes, uint64_t minFreeBytes, SentenceCache* cache,
                  StorageCounters& counters);

    class Reservation {
      public:
        Reservation(StorageBudget& budget, uint64_t bytes) : budget_(budget), bytes_(bytes) {}
        ~Reservation();
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;

      private:
        StorageBudget& budget_;
        const uint64_t bytes_;
    };
    std::unique_ptr<Reservation> Reserve(uint64_t bytes);

    // What a text of this many code points is expected to take, audio and tag (48 kbit/s speech).
    static uint64_t ExpectedBytes(size_t codePoints);

  private:
    uint64_t FolderBytes(bool removeOldest, uint64_t limit);

    const std::filesystem::path audioFolder_;
    const uint64_t maxBytes_;
    const uint64_t minFreeBytes_;
    SentenceCache* const cache_;
    StorageCounters& counters_;
    std::mutex lock_;
    uint64_t reserved_ = 0;
};

// Free bytes for an unprivileged writer on the disk that holds the folder (or would, for a folder
// that is missing); nullopt when unknown.
std::optional<uint64_t> FreeDiskBytes(const std::filesystem::path& folder);
