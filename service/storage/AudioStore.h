#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Generated audio lives in one folder as <id>.mp3, id being 32 random lower-case hex digits: the
// address cannot be guessed, so one user cannot fetch another's text as audio.
std::string NewAudioId();
bool IsAudioId(std::string_view id);
std::filesystem::path AudioPath(const std::filesystem::path& folder, std::string_view id);

// The sentence times of finished audio, served beside it (see jobs/Subtitles.h).
std::filesystem::path LrcPath(const std::filesystem::path& folder, std::string_view id);
std::filesystem::path SrtPath(const std::filesystem::path& folder, std::string_view id);
// Any file of this store (finished, partial or side file), and finished audio alone.
bool IsAudioStoreName(const std::string& name);
bool IsFinishedAudioName(const std::string& name);

// Audio is written as a partial file, <id>.mp3.part, and renamed once whole, so a file is
// never served half-written.
std::filesystem::path PartPath(const std::filesystem::path& folder, std::string_view id);

// Several services may share the folder (on one machine, or over a shared file system), so an id is
// taken only by creating its partial file exclusively where no finished audio of that id exists
// yet, and the partial file stays locked while it is open: no sweeper, in this process or another,
// removes a partial file whose writer lives. The kernel drops the lock when the writer dies, however
// it dies, and the first sweep after it has lain untouched for five seconds removes it.
struct ClaimedPart {
    std::string id;
    int fd = -1;  // open for writing and locked; closing it ends the claim
};
// nullopt if the folder cannot be written to, or every id tried was taken.
std::optional<ClaimedPart> ClaimPart(const std::filesystem::path& folder,
                                     const std::function<std::string()>& newId = NewAudioId);

// Renames the whole partial file into place; on failure it is removed and false returned.
bool FinishAudio(const std::filesystem::path& folder, std::string_view id);
bool SaveAudio(const std::filesystem::path& folder, std::string_view id, std::string_view bytes);
std::optional<std::string> LoadAudio(const std::filesystem::path& folder, std::string_view id);

// Removes this store's finished files (audio and side files) last written before now - maxAge, and
// every partial file no living writer holds that has lain untouched for five seconds, whatever
// maxAge; any other file in the folder is left alone. Returns how many were removed.
size_t RemoveAudioOlderThan(const std::filesystem::path& folder, std::chrono::seconds maxAge);

// Partial files removed by age in this process so far: each is a job some instance lost.
std::atomic<uint64_t>& PartialFilesSwept();
