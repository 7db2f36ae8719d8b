#include "storage/AudioStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr size_t kIdLength = 32;
constexpr std::string_view kAudioSuffix = ".mp3";
constexpr std::string_view kPartSuffix = ".mp3.part";
constexpr std::string_view kLrcSuffix = ".lrc";
constexpr std::chrono::seconds kAbandonedAfter{5};
constexpr std::string_view kSrtSuffix = ".srt";

// Open file description locks: unlike classic POSIX locks they belong to the open file, not to the
// process, so the sweeper's own open and close of a partial file cannot drop the lock its writer holds in
// the same process, and they conflict between threads of one process too.
bool LockWhole(int fd, short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// True when the partial file has no living writer, i.e. it can be locked now.
bool PartIsAbandoned(const fs::path& part) {
    const int fd = open(part.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    const bool abandoned = LockWhole(fd, F_RDLCK);
    close(fd);
    return abandoned;
}

bool HasIdAndSuffix(const std::string& name, std::string_view suffix) {
    return name.size() == kIdLength + suffix.size() && name.ends_with(suffix) &&
           IsAudioId(std::string_view(name).substr(0, kIdLength));
}

}  // namespace

bool IsAudioStoreName(const std::string& name) {
    for (const std::string_view suffix : {kAudioSuffix, kPartSuffix, kLrcSuffix, kSrtSuffix}) {
        if (HasIdAndSuffix(name, suffix)) return true;
    }
    return false;
}

bool IsFinishedAudioName(const std::string& name) { return HasIdAndSuffix(name, kAudioSuffix); }

std::string NewAudioId() {
    static constexpr char kHex[] = "0123456789abcdef";
    std::random_device entropy;
    std::string id;
    while (id.size() < kIdLength) {
        uint32_t bits = entropy();
        for (int nibble = 0; nibble < 8 && id.size() < kIdLength; ++nibble, bits >>= 4) id += kHex[bits & 0xF];
    }
    return id;
}

bool IsAudioId(std::string_view id) {
    if (id.size() != kIdLength) return false;
    for (const char c : id) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

fs::path AudioPath(const fs::path& folder, std::string_view id) {
    return folder / (std::string(id) + std::string(kAudioSuffix));
}

fs::path LrcPath(const fs::path& folder, std::string_view id) {
    return folder / (std::string(id) + std::string(kLrcSuffix));
}

fs::path SrtPath(const fs::path& folder, std::string_view id) {
    return folder / (std::string(id) + std::string(kSrtSuffix));
}

fs::path PartPath(const fs::path& folder, std::string_view id) {
    return folder / (std::string(id) + std::string(kPartSuffix));
}

std::optional<ClaimedPart> ClaimPart(const fs::path& folder, const std::function<std::string()>& newId) {
    // With 128 random bits a second try is already beyond belief; a few cover a faulty id source.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const std::string id = newId();
        if (!IsAudioId(id)) continue;
        const fs::path part = PartPath(folder, id);
        const int fd = open(part.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return std::nullopt;
        }
        // Looked at only once the partial file is ours: a writer renames its own into place, so finished audio
        // of this id either shows here or appeared before ours could be created.
        std::error_code error;
        const bool finishedExists = fs::exists(AudioPath(folder, id), error) || error;
        if (finishedExists || !LockWhole(fd, F_WRLCK)) {
            unlink(part.c_str());
            close(fd);
            if (finishedExists) continue;
            return std::nullopt;
        }
        return ClaimedPart{id, fd};
    }
    return std::nullopt;
}

bool FinishAudio(const fs::path& folder, std::string_view id) {
    const fs::path part = PartPath(folder, id);
    std::error_code error;
    fs::rename(part, AudioPath(folder, id), error);
    if (error) {
        fs::remove(part, error);
        return false;
    }
    return true;
}

bool SaveAudio(const fs::path& folder, std::string_view id, std::string_view bytes) {
    const fs::path part = PartPath(folder, id);
    {
        std::ofstream out(part, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out) {
            std::error_code ignored;
            fs::remove(part, ignored);
            return false;
        }
    }
    return FinishAudio(folder, id);
}

std::optional<std::string> LoadAudio(const fs::path& folder, std::string_view id) {
    if (!IsAudioId(id)) return std::nullopt;
    std::ifstream in(AudioPath(folder, id), std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return std::nullopt;
    return bytes;
}

size_t RemoveAudioOlderThan(const fs::path& folder, std::chrono::seconds maxAge) {
    const auto cutoff = fs::file_time_type::clock::now() - maxAge;
    size_t removed = 0;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (!IsAudioStoreName(it->path().filename().string())) continue;
        std::error_code fileError;
        if (!it->is_regular_file(fileError)) continue;
        // A partial file that can be locked and has not been written for a few seconds lost its writer
        // (a claim locks it right after creating it): nothing will ever finish it.
        if (it->path().extension() == ".part") {
            const auto written = fs::last_write_time(it->path(), fileError);
            if (!fileError && written < fs::file_time_type::clock::now() - kAbandonedAfter &&
                PartIsAbandoned(it->path()) && fs::remove(it->path(), fileError)) {
                ++removed;
                ++PartialFilesSwept();
            }
            continue;
        }
        const auto written = fs::last_write_time(it->path(), fileError);
        if (fileError || written >= cutoff) continue;
        if (fs::remove(it->path(), fileError)) ++removed;
    }
    return removed;
}

std::atomic<uint64_t>& PartialFilesSwept() {
    static std::atomic<uint64_t> swept{0};
    return swept;
}
