#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>

class Synthesizer;

// Whether this instance can speak right now. The costly probes (the engine and the encoder on a
// word, a file made in the audio folder) run at most once per cache period, however often a
// front asks; the queue is looked at every time.
class Readiness {
  public:
    struct Probes {
        std::function<bool()> speaks;  // the engine and the encoder make audio of a word
        std::filesystem::path audioFolder;
        uint64_t leastFreeBytes = 0;
        std::function<bool()> queueFull;
    };
    Readiness(Probes probes, std::chrono::milliseconds cacheFor);

    // Empty when ready; otherwise why not, one reason a sentence.
    std::string NotReadyBecause();
    // The same without the queue, which a request that takes a place looks at itself.
    std::string CannotSpeakBecause();

  private:
    const Probes probes_;
    const std::chrono::milliseconds cacheFor_;
    std::mutex lock_;
    std::chrono::steady_clock::time_point checked_{};
    bool everChecked_ = false;
    std::string cached_;
};

// The engine and the encoder on one word.
bool SpeaksAWord(Synthesizer& synthesizer, const std::string& voice);
// A file can be made, written and removed in the folder, and it has this much room.
std::string FolderProblem(const std::filesystem::path& folder, uint64_t leastFreeBytes);
