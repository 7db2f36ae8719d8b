/*
 * Keeps a PinyinReader's lexicon in step with a file by comparing the file's stat data with what
 * was last seen, once a second on a background thread and whenever CheckNow is called. Start loads
 * the file before it starts the thread, and the destructor stops and joins that thread. Only a
 * successful load replaces the reader's lexicon.
 */
#include "LexiconWatcher.h"

#include <chrono>

#include "Lexicon.h"

bool LexiconWatcher::Stamp::operator==(const Stamp& other) const {
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size &&
           modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec;
}

LexiconWatcher::Stamp LexiconWatcher::StampOf(const std::string& path) {
    struct stat status {};
    // A file that cannot be stat'ed gives a stamp with exists false, which differs from the stamp
    // of any existing file.
    if (stat(path.c_str(), &status) != 0) return Stamp{};
    return Stamp{true, status.st_dev, status.st_ino, status.st_size, status.st_mtim};
}

std::unique_ptr<LexiconWatcher> LexiconWatcher::Start(PinyinReader& reader, const std::string& path, Log log,
                                                      std::string& error) {
    // Taken before the first load, so an edit made during it is seen by the first check.
    const Stamp before = StampOf(path);
    auto lexicon = Lexicon::Load(path, error);
    if (!lexicon) return nullptr;
    reader.UseLexicon(std::move(lexicon));
    std::unique_ptr<LexiconWatcher> watcher(new LexiconWatcher(reader, path, std::move(log)));
    watcher->seen_ = before;
    watcher->thread_ = std::thread([watcher = watcher.get()] {
        std::unique_lock lock(watcher->mutex_);
        // The predicate lets a stop set before the wait still end the loop; a timeout returns
        // false and runs one check with mutex_ released, so the destructor can set stopping_ while
        // a check runs.
        while (!watcher->wake_.wait_for(lock, std::chrono::seconds(1), [watcher] { return watcher->stopping_; })) {
            lock.unlock();
            watcher->CheckNow();
            lock.lock();
        }
    });
    return watcher;
}

LexiconWatcher::LexiconWatcher(PinyinReader& reader, std::string path, Log log)
    : reader_(reader), path_(std::move(path)), log_(std::move(log)) {}

LexiconWatcher::~LexiconWatcher() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void LexiconWatcher::CheckNow() {
    std::lock_guard lock(checking_);
    // The stamp is taken before the file is read: an edit that lands while it is read changes the
    // stamp again, and the next look reads the file whole.
    const Stamp now = StampOf(path_);
    if (now == seen_) return;
    // seen_ is updated before loading, so a missing or bad file is logged once, not every second,
    // until it changes again.
    seen_ = now;
    if (!now.exists) {
        log_("lexicon " + path_ + " is gone; the words read before stay in force");
        return;
    }
    std::string error;
    auto lexicon = Lexicon::Load(path_, error);
    if (!lexicon) {
        log_(error + "; the words read before stay in force");
        return;
    }
    const size_t words = lexicon->Size();
    reader_.UseLexicon(std::move(lexicon));
    log_("lexicon " + path_ + " read again: " + std::to_string(words) + (words == 1 ? " word" : " words"));
}
