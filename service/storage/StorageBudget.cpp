/*
 * Before a job starts, Reserve weighs its expected bytes, plus every live reservation, against the
 * cap and against free disk space, all under one lock. When the total is over the cap, FolderBytes
 * lists the audio and cache folders and removes finished audio (with its side files) and cache
 * entries, oldest write time first. A Reservation gives its bytes back in its destructor, so it
 * must not outlive the budget.
 */
#include "storage/StorageBudget.h"

#include <sys/statvfs.h>

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "storage/AudioStore.h"

namespace fs = std::filesystem;

namespace {

struct StoredFile {
    fs::file_time_type used;
    uint64_t bytes;
    fs::path path;
    bool finishedAudio;  // its side files go with it
};

void ListFiles(const fs::path& folder, bool (*ours)(const std::string&), bool finishedAudio,
               std::vector<StoredFile>& files) {
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (!ours(name)) continue;
        std::error_code fileError;
        const auto used = it->last_write_time(fileError);
        const uint64_t bytes = fileError ? 0 : it->file_size(fileError);
        if (fileError) continue;
        // Only finished audio from the audio folder is marked; side files and partial files stay
        // unmarked, so they are never removal candidates on their own.
        files.push_back({used, bytes, it->path(), finishedAudio && IsFinishedAudioName(name)});
    }
}

}  // namespace

StorageBudget::StorageBudget(fs::path audioFolder, uint64_t maxBytes, uint64_t minFreeBytes, SentenceCache* cache,
                             StorageCounters& counters)
    : audioFolder_(std::move(audioFolder)),
      maxBytes_(maxBytes),
      minFreeBytes_(minFreeBytes),
      cache_(cache),
      counters_(counters) {}

StorageBudget::Reservation::~Reservation() {
    std::lock_guard guard(budget_.lock_);
    budget_.reserved_ -= bytes_;
}

uint64_t StorageBudget::ExpectedBytes(size_t codePoints) {
    // Measured: about 1.75 KB of audio a character at 48 kbit/s; the tag holds the text three times
    // in UTF-16. A little over both.
    return static_cast<uint64_t>(codePoints) * 2048 + 64 * 1024;
}

std::optional<uint64_t> FreeDiskBytes(const fs::path& folder) {
    // A folder that has gone is no reason to refuse here: the job finds out, and its page says so.
    fs::path existing = folder;
    struct statvfs disk {};
    // Climbs toward the root until statvfs succeeds, so a missing folder is measured by its
    // nearest existing ancestor; only a failure at the top gives nullopt.
    while (statvfs(existing.c_str(), &disk) != 0) {
        if (!existing.has_relative_path()) return std::nullopt;
        existing = existing.parent_path();
    }
    return static_cast<uint64_t>(disk.f_bavail) * disk.f_frsize;
}

uint64_t StorageBudget::FolderBytes(bool removeOldest, uint64_t limit) {
    std::vector<StoredFile> files;
    ListFiles(audioFolder_, IsAudioStoreName, true, files);
    uint64_t audio = 0;
    for (const StoredFile& file : files) audio += file.bytes;
    const size_t audioFiles = files.size();
    if (cache_) ListFiles(cache_->Folder(), IsCacheEntryName, false, files);
    uint64_t total = 0;
    for (const StoredFile& file : files) total += file.bytes;
    counters_.audioBytes = audio;
    // The cache's share is whatever the listing adds beyond the audio folder, so the counters are
    // refreshed by every scan, whether it removes files or not.
    counters_.cacheBytes = total - audio;
    if (!removeOldest || total <= limit) return total;

    // Finished audio and cache entries, used longest ago first; a partial file is being written.
    std::vector<const StoredFile*> candidates;
    for (size_t i = 0; i < files.size(); ++i) {
        if (i >= audioFiles || files[i].finishedAudio) candidates.push_back(&files[i]);
    }
    uint64_t removable = 0;
    for (const StoredFile* file : candidates) removable += file->bytes;
    // If even removing every candidate could not bring the total under the limit, nothing is
    // removed and the caller refuses the job. Example: a total of 900 with 300 removable and a
    // limit of 500 leaves 600, which is over 500.
    if (total - std::min(total, removable) > limit) return total;  // no use removing anything
    std::sort(candidates.begin(), candidates.end(), [](auto* a, auto* b) { return a->used < b->used; });
    for (const StoredFile* file : candidates) {
        if (total <= limit) break;
        std::error_code error;
        if (!fs::remove(file->path, error)) continue;
        total -= file->bytes;
        ++counters_.filesRemovedForSpace;
        if (file->finishedAudio) {
            for (const std::string_view side : {".lrc", ".srt"}) {
                fs::path sidePath = file->path;
                sidePath.replace_extension(side);
                const uint64_t sideBytes = fs::file_size(sidePath, error);
                // Side files were already counted in the audio folder listing, so their bytes come
                // off the total with them; std::min keeps the total from wrapping below zero.
                if (!error && fs::remove(sidePath, error)) total -= std::min(total, sideBytes);
            }
        }
    }
    return total;
}

std::unique_ptr<StorageBudget::Reservation> StorageBudget::Reserve(uint64_t bytes) {
    std::lock_guard guard(lock_);
    if (maxBytes_ > 0) {
        // Checked first so that maxBytes_ - bytes - reserved_ below cannot wrap. The lock is held
        // through the folder scan, so concurrent reservations are weighed one at a time.
        if (bytes + reserved_ > maxBytes_) {
            ++counters_.jobsRefusedForSpace;
            return nullptr;
        }
        // Every reservation's bytes may already be partly on disk; counting them twice errs on the safe side.
        if (FolderBytes(true, maxBytes_ - bytes - reserved_) + bytes + reserved_ > maxBytes_) {
            ++counters_.jobsRefusedForSpace;
            return nullptr;
        }
    }
    const auto free = FreeDiskBytes(audioFolder_);
    // A disk whose free space is unknown refuses the job, cap or no cap.
    if (!free || *free < minFreeBytes_ + reserved_ + bytes) {
        ++counters_.jobsRefusedForSpace;
        return nullptr;
    }
    reserved_ += bytes;
    return std::make_unique<Reservation>(*this, bytes);
}
