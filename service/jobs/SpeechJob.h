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
#include "jobs/TextPieces.h"
#include "jobs/SpeechTimeline.h"
#include "storage/SentenceCache.h"
#include "storage/StorageBudget.h"

struct SpeechOrder {
    std::vector<TextPiece> pieces;  // in the order they are spoken
    std::string voice;
    int wordsPerMinute = 0;
    std::filesystem::path folder;
    // Raw 16-bit mono samples instead of MP3, for a client that reads them as the job makes them
    // (ReadAppended); the file is removed at the end, never served.
    bool pcm = false;
    // MP3 that begins with the tag of the text. A stream read as it is made goes without: its tag would
    // go out before the times are known.
    bool tagged = true;
    Metrics* metrics = nullptr;  // counts what the job made, if set
    std::chrono::steady_clock::time_point asked = std::chrono::steady_clock::now();
    std::string text;                                  // the whole text, for the tag
    SentenceCache* cache = nullptr;                    // none: every piece is made
    std::shared_ptr<StorageBudget::Reservation> room;  // the job's place in the storage, held until it ends
};

// Makes one text's audio on a thread of its own once the gate gives it a turn: it claims an id in
// the folder (see ClaimPart), and the partial file begins with a tag of the text's size (see
// Id3v23Tag). Each piece is taken from the cache, or its units are spoken one after another (the
// engine is one per process) and encoded on the encoder threads side by side, then kept in the
// cache. Each piece's frames are appended to the partial file <id>.mp3.part as soon as it and all
// pieces before it are done. When the last piece is in, the tag gets its times, the sentence times
// are written beside the audio (<id>.lrc, <id>.srt), and the partial file becomes <id>.mp3.
// Whatever ends the job early (a failure, Cancel, the service stopping, destruction) removes it.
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
    // The piece's units spoken and joined, with the sample where each unit begins.
    std::optional<Pcm> SpeakPiece(const TextPiece& piece, const std::vector<std::string>& engineTexts,
                                  std::chrono::milliseconds pauseAfter, std::vector<uint32_t>& unitStarts);
    // Takes an encoded piece (nullopt: it failed) and appends every piece now due, in order.
    void Deliver(size_t index, std::optional<CachedPiece> audio);
    void Place(const TextPiece& piece, const CachedPiece& audio);  // the times of its sentences
    bool FinishTimeline();  // the last times, and the tag written over the one of zero times
    bool WriteSideFiles();
    uint32_t Milliseconds(uint64_t samples) const;
    void Fail(std::string why);
    void End(State state);

    SpeechOrder order_;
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
    std::map<size_t, CachedPiece> finished_;  // encoded, waiting for an earlier piece
    SpeechTimeline timeline_;                 // filled as the pieces are appended
    size_t tagBytes_ = 0;                     // at the start of the partial file
    uint64_t decodedSamples_ = 0;             // of the pieces appended
    int sampleRate_ = 0;
    size_t placedSentences_ = 0;
    size_t placedParagraphs_ = 0;

    std::thread thread_;  // last: starts once everything above is set
};
