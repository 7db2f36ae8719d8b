#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class Synthesizer;

// Whether this instance can speak right now. The costly probes (the engine and the encoder on a
// word, a file made in the audio folder) run at most once per cache period, however often a
// front asks, and on a thread of their own: the engine may be busy with a job's piece, and the
// network threads that ask must not wait for it. An answer older than the period is still given
// while a fresh one is made. The queue is looked at every time.
class Readiness {
  public:
    struct Probes {
        std::function<bool()> speaks;  // the engine and the encoder make audio of a word
        std::filesystem::path audioFolder;
        uint64_t leastFreeBytes = 0;
        std::function<bool()> queueFull;
    };
    // Probes once before it returns.
    Readiness(Probes probes, std::chrono::milliseconds cacheFor);
    ~Readiness();
    Readiness(const Readiness&) = delete;
    Readiness& operator=(const Readiness&) = delete;

    // Empty when ready; otherwise why not, one reason a sentence.
    std::string NotReadyBecause();
    // The same without the queue, which a request that takes a place looks at itself.
    std::string CannotSpeakBecause();

  private:
    std::string Probe() const;
    void Run();

    const Probes probes_;
    const std::chrono::milliseconds cacheFor_;
    std::mutex lock_;
    std::condition_variable wanted_;
    std::chrono::steady_clock::time_point checked_{};
    std::string cached_;
    bool refresh_ = false;
    bool stopping_ = false;
    std::thread thread_;  // last: starts once everything above is set
};

// The engine and the encoder on one word.
bool SpeaksAWord(Synthesizer& synthesizer, const std::string& voice);
// A file can be made, written and removed in the folder, and it has this much room.
std::string FolderProblem(const std::filesystem::path& folder, uint64_t leastFreeBytes);
