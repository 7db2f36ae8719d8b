#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "storage/StorageCounters.h"

// One piece's encoded audio as the cache keeps it: its MPEG frames, and where each of its sentences
// starts in the samples fed to the encoder.
struct CachedPiece {
    std::string frames;
    std::vector<uint32_t> sentenceStarts;
};

// The key of a piece: a digest of everything that decides its sound, each field kept apart from the
// next so that no two lists of fields give one key. 40 hex digits.
std::string PieceKey(const std::vector<std::string>& fields);

// Encoded pieces kept in a folder that every instance sharing the audio folder shares too, one file
// a piece named by its key. An entry is written under a temporary name and renamed into place, so
// a reader sees a whole entry or none; it is checked before use (a bad one is removed and reported
// missing), and the cache is held under its size by removing the least recently used entries (use
// renews an entry's time).
class SentenceCache {
  public:
    SentenceCache(std::filesystem::path folder, uint64_t maxBytes, StorageCounters& counters);

    std::optional<CachedPiece> Find(const std::string& key);
    void Keep(const std::string& key, const CachedPiece& piece);
    // Removes least recently used entries until the cache holds at most maxBytes; returns the bytes left.
    uint64_t TrimTo(uint64_t maxBytes);
    uint64_t MaxBytes() const { return maxBytes_; }
    const std::filesystem::path& Folder() const { return folder_; }

  private:
    const std::filesystem::path folder_;
    const uint64_t maxBytes_;
    StorageCounters& counters_;
    std::mutex lock_;
    uint64_t keptSinceTrim_ = 0;  // a folder scan only once this much more was written
};

// Entries of a cache folder, for the storage cap that weighs them against finished audio.
bool IsCacheEntryName(const std::string& name);
