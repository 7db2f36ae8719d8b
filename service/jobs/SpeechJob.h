#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/Metrics.h"
#include "jobs/EncoderPool.h"
#include "jobs/JobGate.h"
#include "jobs/Synthesizer.h"

struct SpeechOrder {
    std::vector<std::string> pieces;  // UTF-8, in the order they are spoken
    std::string voice;
    int wordsPerMinute = 0;
    std::filesystem::path folder;
    // Raw 16-bit mono samples instead of MP3, for a client that reads them as the job makes them
    // (ReadAppended); the file is removed at the end, never served.
    bool pcm = false;
    Metrics* metrics = nullptr;  // counts what the job made, if set
    std::chrono::steady_clock::time_point asked = std::chrono::steady_clock::now();
};

// Makes one text's audio on a thread of its own once the gate gives it a turn: it claims an id in
// the folder (see ClaimPart), the pieces are spoken one after another (the engine is one per
// process), encoded on the encoder threads side by side, and each piece's frames are appended to
// the partial file <id>.mp3.part as soon as it and all pieces before it are done. It becomes <id>.mp3 when the
// last piece is in. Whatever ends the job early (a failure, Cancel, the service stopping,
// destruction) removes the partial file.
class SpeechJob {
  public:
    enum class State { Working, Done, Failed };

    // ended: called once, on the job's thread, when the job is Done or Failed; a waiter that must not
    // block (a network thread) learns of the end from it.
    SpeechJob(SpeechOrder order, Synthesizer& synthesizer, EncoderPool& encoders, JobGate::Pass pass,
              const std::atomic<bool>& serviceStopping, std::function<void()> ended = {});
    ~SpeechJob();  // cancels and waits for the job's thread and its pieces on the encoder threads
    SpeechJob(const SpeechJob&) = delete;
    SpeechJob& operator=(const SpeechJob&) = delete;

    // Returns once the job has ended or the time is up, whichever comes first.
    State WaitFor(std::chrono::milliseconds time);
    // Why the job failed, for the caller's page.
    std::string Failure();
    // The id of the audio, known once the job is Done.
    std::string Id();
    void Cancel();
    // Up to most bytes of the audio from offset on, as far as it is appended in order; empty when
    // none is there yet. Readable after the job ends too, whether its file was renamed or removed.
    std::string ReadAppended(size_t offset, size_t most);

  private:
    void Run();
    bool Stopped() const;
    std::optional<Pcm> SpeakPiece(std::string_view text);
    // Takes an encoded piece (nullopt: it failed) and appends every piece now due, in order.
    void Deliver(size_t index, std::optional<std::string> mp3);
    void Fail(std::string why);
    void End(State state);

    const SpeechOrder order_;
    Synthesizer& synthesizer_;
    EncoderPool& encoders_;
    std::optional<JobGate::Pass> pass_;  // released as soon as the job ends
    const std::atomic<bool>& serviceStopping_;
    std::atomic<bool> cancelled_{false};
    const std::function<void()> ended_;

    std::mutex lock_;
    std::condition_variable changed_;
    State state_ = State::Working;
    std::string failure_;
    std::string id_;
    int part_ = -1;        // the open, claimed partial file
    int reader_ = -1;      // the same file open for reading, until the job is destroyed
    size_t inFlight_ = 0;  // pieces handed to the encoders, not yet delivered
    size_t written_ = 0;   // pieces appended to the part, in order
    size_t bytes_ = 0;
    std::map<size_t, std::string> finished_;  // encoded, waiting for an earlier piece

    std::thread thread_;  // last: starts once everything above is set
};
