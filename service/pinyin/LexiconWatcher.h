#pragma once

#include <sys/stat.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "PinyinReader.h"

// Reads the operator's lexicon again whenever the file changes, looking once a second: a second's
// stat costs nothing, an edit is in force within a second, and a bad edit is reported at once
// rather than when the next text happens to come in. A file that cannot be read or holds a bad line
// leaves the reader's lexicon as it was, and the log says why.
class LexiconWatcher {
  public:
    using Log = std::function<void(const std::string&)>;

    // Reads the file into the reader and watches it; nullptr with the file's first bad line, or why
    // it cannot be read, in `error`.
    static std::unique_ptr<LexiconWatcher> Start(PinyinReader& reader, const std::string& path, Log log,
                                                 std::string& error);
    ~LexiconWatcher();
    LexiconWatcher(const LexiconWatcher&) = delete;
    LexiconWatcher& operator=(const LexiconWatcher&) = delete;

    // One look at the file; the watching thread calls it every second.
    void CheckNow();

  private:
    LexiconWatcher(PinyinReader& reader, std::string path, Log log);

    struct Stamp {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        bool operator==(const Stamp& other) const;
    };
    static Stamp StampOf(const std::string& path);

    PinyinReader& reader_;
    const std::string path_;
    const Log log_;
    std::mutex checking_;  // the thread's looks and a caller's
    Stamp seen_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};
