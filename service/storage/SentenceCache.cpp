/*
 * Keeps encoded pieces as files named by a digest of their fields. Keep encodes a piece as a tag,
 * a little-endian count, the sentence starts and then the raw frames, writes it under a random
 * temporary name and renames it into place. Find reads, decodes and checks an entry, renews its
 * time on a hit and removes it when bad. TrimTo removes the entries written or used longest ago
 * until the total fits.
 */
#include "storage/SentenceCache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <boost/uuid/detail/sha1.hpp>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <system_error>

#include "storage/Mp3FrameRun.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMagic = "TVPIECE1";
constexpr std::string_view kSuffix = ".piece";

void AppendU32(std::string& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xFF);
}

bool ReadU32(std::string_view& in, uint32_t& value) {
    if (in.size() < 4) return false;
    value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(in[static_cast<size_t>(i)]);
    in.remove_prefix(4);
    return true;
}

std::string Encode(const CachedPiece& piece) {
    std::string bytes(kMagic);
    AppendU32(bytes, static_cast<uint32_t>(piece.sentenceStarts.size()));
    for (const uint32_t start : piece.sentenceStarts) AppendU32(bytes, start);
    bytes += piece.frames;
    return bytes;
}

std::optional<CachedPiece> Decode(std::string_view bytes) {
    if (!bytes.starts_with(kMagic)) return std::nullopt;
    bytes.remove_prefix(kMagic.size());
    uint32_t count = 0;
    // A count larger than the remaining bytes could hold at four each is refused before the vector
    // is sized, so a damaged count never asks for a huge allocation; with 8 bytes left, at most 2
    // starts fit, and ReadU32 below cannot run short.
    if (!ReadU32(bytes, count) || count > bytes.size() / 4) return std::nullopt;
    CachedPiece piece;
    piece.sentenceStarts.resize(count);
    for (uint32_t& start : piece.sentenceStarts) ReadU32(bytes, start);
    if (!std::is_sorted(piece.sentenceStarts.begin(), piece.sentenceStarts.end())) return std::nullopt;
    const auto run = WalkMp3Frames(bytes);
    if (!run) return std::nullopt;
    const uint64_t samples = static_cast<uint64_t>(run->frames) * static_cast<uint64_t>(run->samplesPerFrame);
    // Each start must fall inside the decoded audio: 10 frames of 1152 samples give 11520, so the
    // last start may be at most 11519. A piece with no starts needs only valid frames.
    if (count > 0 && piece.sentenceStarts.back() >= samples) return std::nullopt;
    piece.frames.assign(bytes);
    return piece;
}

std::string RandomSuffix() {
    std::random_device entropy;
    // Two draws make up the temporary name, so writers of one key, here or in another instance,
    // are unlikely to share a temporary file.
    return std::to_string(entropy()) + std::to_string(entropy());
}

}  // namespace

std::string PieceKey(const std::vector<std::string>& fields) {
    boost::uuids::detail::sha1 digest;
    for (const std::string& field : fields) {
        // Each field is preceded by its length and a colon, so ["ab", "c"] digests "2:ab1:c" and
        // ["a", "bc"] digests "1:a2:bc", and the two lists give different keys.
        const std::string length = std::to_string(field.size()) + ":";
        digest.process_bytes(length.data(), length.size());
        digest.process_bytes(field.data(), field.size());
    }
    boost::uuids::detail::sha1::digest_type words;
    digest.get_digest(words);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string key;
    for (const auto word : words) {
        for (int shift = 28; shift >= 0; shift -= 4) key += kHex[(word >> shift) & 0xF];
    }
    return key;
}

bool IsCacheEntryName(const std::string& name) {
    if (name.size() != 40 + kSuffix.size() || !name.ends_with(kSuffix)) return false;
    return std::all_of(name.begin(), name.begin() + 40,
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

SentenceCache::SentenceCache(fs::path folder, uint64_t maxBytes, StorageCounters& counters)
    : folder_(std::move(folder)), maxBytes_(maxBytes), counters_(counters) {
    std::error_code ignored;
    fs::create_directories(folder_, ignored);
    // Entries left by earlier runs or other instances count at once: the folder is trimmed to the
    // cap on start and what remains is published.
    counters_.cacheBytes = TrimTo(maxBytes_);
}

std::optional<CachedPiece> SentenceCache::Find(const std::string& key) {
    const fs::path path = folder_ / (key + std::string(kSuffix));
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        ++counters_.cacheMisses;
        return std::nullopt;
    }
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto piece = in.bad() ? std::nullopt : Decode(bytes);
    if (!piece) {
        // Made again by the caller, and kept again under the same name.
        std::error_code ignored;
        fs::remove(path, ignored);
        ++counters_.cacheMisses;
        return std::nullopt;
    }
    // A null time list sets the file's times to now, and TrimTo orders entries by last write time,
    // so a hit moves the entry to the back of the removal order.
    utimensat(AT_FDCWD, path.c_str(), nullptr, 0);  // recently used
    ++counters_.cacheHits;
    return piece;
}

void SentenceCache::Keep(const std::string& key, const CachedPiece& piece) {
    // A cap of 0 turns keeping off; Find still reads whatever is already in the folder.
    if (maxBytes_ == 0) return;
    const std::string bytes = Encode(piece);
    const fs::path path = folder_ / (key + std::string(kSuffix));
    const fs::path temporary = folder_ / (key + "." + RandomSuffix() + ".tmp");
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        std::error_code error;
        // The stream is checked after close so that a failed flush also counts. On a failed write
        // or rename the temporary file is removed and nothing is counted.
        if (!out || (fs::rename(temporary, path, error), error)) {
            fs::remove(temporary, error);
            return;
        }
    }
    counters_.cacheBytes += bytes.size();
    std::lock_guard guard(lock_);
    keptSinceTrim_ += bytes.size();
    // Other instances add to the folder too: it is scanned whenever this one has added a tenth of the cap.
    if (keptSinceTrim_ >= maxBytes_ / 10 || counters_.cacheBytes > maxBytes_) {
        keptSinceTrim_ = 0;
        counters_.cacheBytes = TrimTo(maxBytes_);
    }
}

uint64_t SentenceCache::TrimTo(uint64_t maxBytes) {
    struct Entry {
        fs::file_time_type used;
        uint64_t bytes;
        fs::path path;
    };
    std::vector<Entry> entries;
    uint64_t total = 0;
    const auto staleTemporary = fs::file_time_type::clock::now() - std::chrono::minutes(10);
    std::error_code error;
    for (fs::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
        std::error_code fileError;
        const std::string name = it->path().filename().string();
        const auto used = it->last_write_time(fileError);
        if (fileError) continue;
        if (name.ends_with(".tmp")) {  // left by a writer that died between writing and renaming
            if (used < staleTemporary) fs::remove(it->path(), fileError);
            continue;
        }
        if (!IsCacheEntryName(name)) continue;
        const uint64_t bytes = it->file_size(fileError);
        if (fileError) continue;
        entries.push_back({used, bytes, it->path()});
        total += bytes;
    }
    if (total <= maxBytes) return total;
    // Oldest write time comes first, so the least recently used entries go first. A failed removal
    // leaves its bytes in the total and the loop moves on; files that could not be read were
    // neither counted nor removed.
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.used < b.used; });
    for (const Entry& entry : entries) {
        if (total <= maxBytes) break;
        std::error_code removeError;
        if (fs::remove(entry.path, removeError)) total -= entry.bytes;
    }
    return total;
}
