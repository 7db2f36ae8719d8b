/*
 * Unit tests for the storage parts of the service: SentenceCache keeps pieces of MP3 frames with
 * their sentence starts under a byte limit, PieceKey names them, and StorageBudget reserves room
 * against a cap on the audio folder and a minimum of free disk, removing the oldest finished files
 * when it must. Each fixture test gets its own temporary folder, removed in TearDown, and a
 * StorageCounters that the cache and budget update and the tests read. Write makes files of a
 * chosen size and age, so removal order can be set up in advance.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "storage/AudioStore.h"
#include "jobs/Mp3Encoder.h"
#include "storage/SentenceCache.h"
#include "storage/StorageBudget.h"

namespace fs = std::filesystem;
using std::chrono::hours;
using std::chrono::minutes;

namespace {

// A sine of amplitude 3000 at 22050 Hz, so 22050 samples are one second; the empty string if
// encoding fails.
std::string Frames(int samples) {
    Pcm pcm;
    pcm.sampleRate = 22050;
    for (int i = 0; i < samples; ++i) pcm.samples.push_back(static_cast<int16_t>(3000 * std::sin(i * 0.05)));
    return EncodeMp3(pcm).value_or("");
}

class StorageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test's name plus a new id makes the folder unique per test and per run.
        folder = fs::temp_directory_path() /
                 ("speechd-storage-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                  "-" + NewAudioId());
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    fs::path Write(const fs::path& path, size_t bytes, fs::file_time_type::duration age) {
        std::ofstream(path, std::ios::binary) << std::string(bytes, 'x');
        fs::last_write_time(path, fs::file_time_type::clock::now() - age);
        return path;
    }
    // Counts the entries one level deep, directories included.
    size_t Files(const fs::path& in) { return std::distance(fs::directory_iterator(in), fs::directory_iterator()); }

    fs::path folder;
    StorageCounters counters;
};

TEST_F(StorageTest, KeptPieceIsFoundWithItsFramesAndStarts) {
    SentenceCache cache(folder / "cache", 1 << 20, counters);
    const CachedPiece piece{Frames(22050), {0, 9000, 15000}};
    const std::string key = PieceKey({"voice", "ni3 hao3"});
    // The first Find misses and the one after Keep hits, which the counters must show as one each.
    EXPECT_EQ(cache.Find(key), std::nullopt);
    cache.Keep(key, piece);
    const auto found = cache.Find(key);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->frames, piece.frames);
    EXPECT_EQ(found->sentenceStarts, piece.sentenceStarts);
    EXPECT_EQ(Files(folder / "cache"), 1u);  // no temporary name left behind
    EXPECT_EQ(counters.cacheHits, 1u);
    EXPECT_EQ(counters.cacheMisses, 1u);
}

TEST_F(StorageTest, KeyKeepsItsFieldsApart) {
    // Moving a character from one field to the next, or adding an empty field, must change the
    // key, so fields are not simply run together.
    EXPECT_NE(PieceKey({"ab", "c"}), PieceKey({"a", "bc"}));
    EXPECT_NE(PieceKey({"a", ""}), PieceKey({"a"}));
    EXPECT_EQ(PieceKey({"a", "b"}), PieceKey({"a", "b"}));
    // The key has 40 characters even with no fields at all.
    EXPECT_EQ(PieceKey({}).size(), 40u);
}

// A damaged entry is never used: it is removed, reported missing, and so made and kept again.
TEST_F(StorageTest, DamagedEntryIsRemovedAndMissed) {
    SentenceCache cache(folder / "cache", 1 << 20, counters);
    const std::string key = PieceKey({"piece"});
    const fs::path path = folder / "cache" / (key + ".piece");
    const std::string frames = Frames(5000);
    struct Damage {
        const char* what;
        std::function<std::string(std::string)> apply;
    };
    const Damage damages[] = {
        {"last frame cut short", [](std::string b) { return b.substr(0, b.size() - 7); }},
        {"stray bytes after the frames", [](std::string b) { return b + "junk"; }},
        {"a frame header broken", [](std::string b) { return b.replace(b.size() - 100, 4, "\0\0\0\0"); }},
        {"another kind of file", [](std::string b) { return "ID3" + b.substr(3); }},
        {"a start past the audio", [](std::string b) { return b.replace(12, 4, "\xFF\xFF\xFF\x00", 4); }},
        {"empty", [](std::string) { return std::string(); }},
    };
    // Each round keeps a good entry, damages its file on disk, and expects Find to miss and delete
    // it; the next round's Keep writes it afresh.
    for (const Damage& damage : damages) {
        cache.Keep(key, {frames, {0}});
        std::ifstream in(path, std::ios::binary);
        const std::string whole{std::istreambuf_iterator<char>(in), {}};
        in.close();
        std::ofstream(path, std::ios::binary | std::ios::trunc) << damage.apply(whole);
        EXPECT_EQ(cache.Find(key), std::nullopt) << damage.what;
        EXPECT_FALSE(fs::exists(path)) << damage.what;
    }
}

TEST_F(StorageTest, CacheKeepsUnderItsSizeDroppingTheLeastRecentlyUsed) {
    const std::string frames = Frames(22050);  // about 6 KB
    // Room for four entries with 100 bytes each to spare; entries 0 to 3 are then aged from 4
    // hours down to 1 hour.
    SentenceCache cache(folder / "cache", 4 * (frames.size() + 100), counters);
    std::vector<std::string> keys;
    for (int i = 0; i < 4; ++i) {
        keys.push_back(PieceKey({std::to_string(i)}));
        cache.Keep(keys.back(), {frames, {0}});
        fs::last_write_time(folder / "cache" / (keys.back() + ".piece"),
                            fs::file_time_type::clock::now() - hours(4 - i));
    }
    // Find makes key 0 the most recently used, so the two new entries push out keys 1 and 2, now
    // the least recently used.
    ASSERT_TRUE(cache.Find(keys[0]));  // used now: the most recent
    for (int i = 4; i < 6; ++i) {
        keys.push_back(PieceKey({std::to_string(i)}));
        cache.Keep(keys.back(), {frames, {0}});
    }
    EXPECT_LE(counters.cacheBytes, cache.MaxBytes());
    EXPECT_TRUE(cache.Find(keys[0]));
    EXPECT_FALSE(cache.Find(keys[1]));
    EXPECT_FALSE(cache.Find(keys[2]));
    for (int i = 3; i < 6; ++i) EXPECT_TRUE(cache.Find(keys[static_cast<size_t>(i)])) << i;
}

TEST_F(StorageTest, CapRemovesTheOldestFinishedFilesNeverAPart) {
    const std::string oldest = NewAudioId(), older = NewAudioId(), fresh = NewAudioId(), writing = NewAudioId();
    Write(AudioPath(folder, oldest), 300000, hours(3));
    Write(LrcPath(folder, oldest), 1000, hours(3));
    Write(SrtPath(folder, oldest), 1000, hours(3));
    Write(AudioPath(folder, older), 300000, hours(2));
    Write(AudioPath(folder, fresh), 300000, minutes(1));
    Write(PartPath(folder, writing), 300000, hours(5));
    fs::create_directories(folder / "cache");
    const fs::path entry = Write(folder / "cache" / (PieceKey({"x"}) + ".piece"), 300000, minutes(90));
    const fs::path foreign = Write(folder / "notes.txt", 300000, hours(9));

    SentenceCache cache(folder / "cache", 1 << 20, counters);
    StorageBudget withCache(folder, 1500000, 0, &cache, counters);
    // Five files of 300 KB and the side files; 400 KB more must fit under 1.5 MB: two must go.
    const auto room = withCache.Reserve(400000);
    ASSERT_TRUE(room);
    EXPECT_FALSE(fs::exists(AudioPath(folder, oldest)));
    EXPECT_FALSE(fs::exists(LrcPath(folder, oldest)));
    EXPECT_FALSE(fs::exists(SrtPath(folder, oldest)));
    EXPECT_FALSE(fs::exists(AudioPath(folder, older)));
    EXPECT_TRUE(fs::exists(entry));
    EXPECT_TRUE(fs::exists(AudioPath(folder, fresh)));
    EXPECT_TRUE(fs::exists(PartPath(folder, writing)));
    EXPECT_TRUE(fs::exists(foreign));
    EXPECT_EQ(counters.filesRemovedForSpace, 2u);

    // The reservation above counts; what cannot fit even with every finished file gone is refused,
    // and then nothing is removed in vain.
    EXPECT_EQ(withCache.Reserve(1200000), nullptr);
    EXPECT_EQ(withCache.Reserve(900000), nullptr);
    EXPECT_TRUE(fs::exists(entry));
    EXPECT_TRUE(fs::exists(AudioPath(folder, fresh)));
    EXPECT_TRUE(fs::exists(PartPath(folder, writing)));
    EXPECT_EQ(counters.jobsRefusedForSpace, 2u);
}

TEST_F(StorageTest, ReservationsHoldTheirRoomUntilReleased) {
    // A 10 MiB cap: 6 MiB held leaves 4, so a second 6 MiB is refused until resetting the first
    // reservation gives its room back.
    StorageBudget budget(folder, 10 << 20, 0, nullptr, counters);
    auto first = budget.Reserve(6 << 20);
    ASSERT_TRUE(first);
    EXPECT_EQ(budget.Reserve(6 << 20), nullptr);
    first.reset();
    EXPECT_TRUE(budget.Reserve(6 << 20));
    EXPECT_EQ(counters.jobsRefusedForSpace, 1u);
}

TEST_F(StorageTest, DiskWithoutRoomRefusesTheJob) {
    const auto free = FreeDiskBytes(folder);
    ASSERT_TRUE(free);
    // Asking for 1 GiB more free space than the disk has makes even a 1-byte reservation fail;
    // with no minimum, a reservation larger than the free space still fails.
    StorageBudget tight(folder, 0, *free + (1ull << 30), nullptr, counters);
    EXPECT_EQ(tight.Reserve(1), nullptr);
    StorageBudget roomy(folder, 0, 0, nullptr, counters);
    EXPECT_TRUE(roomy.Reserve(1));
    EXPECT_EQ(roomy.Reserve(*free + (1ull << 30)), nullptr);
    EXPECT_TRUE(FreeDiskBytes(folder / "gone" / "too"));  // the disk it would be on
}

TEST(StorageBudget, ExpectedSizeCoversMeasuredSpeech) {
    // Measured: 20,000 characters gave 30 to 35 MB.
    EXPECT_GE(StorageBudget::ExpectedBytes(20000), 35u * 1000 * 1000);
    EXPECT_LE(StorageBudget::ExpectedBytes(20000), 50u * 1000 * 1000);
}

}  // namespace
