/*
 * Tells whether the instance can produce speech, from a cached probe result. The constructor
 * probes once on the calling thread, then starts a thread that probes again only when a caller
 * finds the cached answer older than the period. Callers read cached_ and set refresh_ under the
 * mutex. Run waits on the condition variable, probes without the lock, and stores the result and
 * its time. SpeaksAWord and FolderProblem are the probes themselves.
 */
#include "answers/Readiness.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <atomic>

#include "jobs/Mp3Encoder.h"
#include "jobs/Synthesizer.h"

// cached_ is filled by Probe here, which relies on probes_ being declared, and so initialized,
// before it. checked_ is taken before that first probe runs.
Readiness::Readiness(Probes probes, std::chrono::milliseconds cacheFor)
    : probes_(std::move(probes)),
      cacheFor_(cacheFor),
      checked_(std::chrono::steady_clock::now()),
      cached_(Probe()),
      thread_([this] { Run(); }) {}

Readiness::~Readiness() {
    {
        std::lock_guard guard(lock_);
        // Setting stopping_ under the lock means Run cannot check its predicate, miss the flag and
        // then sleep forever, so the join returns.
        stopping_ = true;
    }
    wanted_.notify_all();
    thread_.join();
}

std::string Readiness::Probe() const {
    std::string reasons;
    if (!probes_.speaks()) reasons += "The speech engine or the encoder fails. ";
    reasons += FolderProblem(probes_.audioFolder, probes_.leastFreeBytes);
    while (!reasons.empty() && reasons.back() == ' ') reasons.pop_back();
    return reasons;
}

void Readiness::Run() {
    std::unique_lock guard(lock_);
    for (;;) {
        wanted_.wait(guard, [this] { return refresh_ || stopping_; });
        if (stopping_) return;
        // The lock is released during the probe, so callers keep getting the old answer at once
        // instead of waiting for the engine.
        guard.unlock();
        std::string fresh = Probe();
        guard.lock();
        cached_ = std::move(fresh);
        checked_ = std::chrono::steady_clock::now();
        // Cleared only after the new answer is stored, so callers during the probe ask for no
        // second one.
        refresh_ = false;
    }
}

std::string Readiness::CannotSpeakBecause() {
    std::lock_guard guard(lock_);
    // With a period of 10 s and a last check 12 s ago, this asks for a probe but still returns the
    // 12-second-old answer.
    if (!refresh_ && std::chrono::steady_clock::now() - checked_ >= cacheFor_) {
        refresh_ = true;
        wanted_.notify_one();
    }
    return cached_;
}

std::string Readiness::NotReadyBecause() {
    std::string reasons = CannotSpeakBecause();
    if (probes_.queueFull())
        reasons += reasons.empty() ? "Every place in the queue is taken." : " Every place in the queue is taken.";
    return reasons;
}

bool SpeaksAWord(Synthesizer& synthesizer, const std::string& voice) {
    // One Hanzi at 175 words per minute. This succeeds only if both the samples and the MP3 are
    // non-empty.
    const auto pcm = synthesizer.Speak("好", voice, 175);
    if (!pcm || pcm->samples.empty()) return false;
    const auto mp3 = EncodeMp3(*pcm);
    return mp3 && !mp3->empty();
}

std::string FolderProblem(const std::filesystem::path& folder, uint64_t leastFreeBytes) {
    // A name no store file has (those are 32 hex digits), unique to this process and call.
    static std::atomic<unsigned> calls{0};
    // E.g. ".ready-1234-0". With O_EXCL, open fails rather than reuse an existing file.
    const auto probe = folder / (".ready-" + std::to_string(getpid()) + "-" + std::to_string(calls++));
    const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return "The audio folder cannot be written to. ";
    const bool wrote = write(fd, "x", 1) == 1;
    const bool closed = close(fd) == 0;
    // Removed before the results are checked, so the file goes away on a failed write or close
    // too.
    unlink(probe.c_str());
    if (!wrote || !closed) return "The audio folder cannot be written to. ";
    struct statvfs space {};
    if (statvfs(folder.c_str(), &space) != 0) return "The audio folder's free space cannot be read. ";
    // The free space counts only the blocks available to unprivileged users. For example, 1000
    // blocks of 4096 bytes is 4,096,000 bytes.
    if (static_cast<uint64_t>(space.f_bavail) * space.f_frsize < leastFreeBytes)
        return "The audio folder has too little free space. ";
    return {};
}
