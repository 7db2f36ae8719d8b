#include "jobs/SpeechJob.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <memory>
#include <system_error>

#include "base/Utf8.h"
#include "jobs/Mp3Encoder.h"
#include "jobs/TextPieces.h"
#include "jobs/Id3Tag.h"
#include "jobs/Subtitles.h"
#include "storage/AudioStore.h"
#include "storage/Mp3FrameRun.h"

namespace {

// What the engine itself begins a text with, measured: 859 samples at 22050 Hz.
constexpr std::chrono::milliseconds kLeadIn{40};
// Below this the engine's output is its own silence (-54 dBFS): what ends a text is cut with it.
constexpr int16_t kQuiet = 64;
// How this file turns units into a piece's samples: part of every key, so that a change to it (the
// cut, the lead-in, the pauses) never finds pieces made the old way.
constexpr const char* kPieceMaking = "units cut at 64, lead-in 40 ms, no pause inside a piece";

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t wrote = write(fd, bytes.data(), bytes.size());
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        bytes.remove_prefix(static_cast<size_t>(wrote));
    }
    return true;
}

// Host order, which is little-endian on every machine the service is built for, as WAV wants.
std::string RawSamples(const Pcm& pcm) {
    return std::string(reinterpret_cast<const char*>(pcm.samples.data()), pcm.samples.size() * sizeof(int16_t));
}

// The sentences and paragraphs of the text, without their times.
SpeechTimeline Skeleton(const std::vector<TextPiece>& pieces) {
    SpeechTimeline timeline;
    for (const TextPiece& piece : pieces) {
        for (const SpokenUnit& unit : piece.units) {
            if (unit.startsSentence || timeline.sentences.empty()) {
                timeline.sentences.push_back({unit.text, 0});
            } else {
                timeline.sentences.back().text += unit.text;
            }
            if (unit.startsParagraph) timeline.paragraphs.push_back({Shortened(unit.text, 40), 0, 0});
        }
    }
    return timeline;
}

bool WriteFile(const std::filesystem::path& path, std::string_view bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const bool wrote = WriteAll(fd, bytes);
    return close(fd) == 0 && wrote;
}

}  // namespace

SpeechJob::SpeechJob(SpeechOrder order, Synthesizer& synthesizer, EncoderPool& encoders, JobGate::Pass pass,
                     const std::atomic<bool>& serviceStopping, std::function<void()> ended)
    : order_(std::move(order)),
      synthesizer_(synthesizer),
      encoders_(encoders),
      pass_(std::move(pass)),
      serviceStopping_(serviceStopping),
      ended_(std::move(ended)),
      thread_([this] { Run(); }) {}

SpeechJob::~SpeechJob() {
    Cancel();
    thread_.join();
    if (reader_ >= 0) close(reader_);
}

std::string SpeechJob::ReadAppended(size_t offset, size_t most) {
    std::lock_guard guard(lock_);
    const size_t end = tagBytes_ + bytes_;
    if (reader_ < 0 || offset >= end) return {};
    std::string bytes(std::min(most, end - offset), '\0');
    const ssize_t got = pread(reader_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return bytes;
}

void SpeechJob::Cancel() {
    cancelled_ = true;
    changed_.notify_all();
}

bool SpeechJob::Stopped() const { return cancelled_ || serviceStopping_; }

SpeechJob::State SpeechJob::WaitFor(std::chrono::milliseconds time) {
    std::unique_lock guard(lock_);
    changed_.wait_for(guard, time, [this] { return state_ != State::Working; });
    return state_;
}

std::string SpeechJob::Failure() {
    std::lock_guard guard(lock_);
    return failure_;
}

std::string SpeechJob::Id() {
    std::lock_guard guard(lock_);
    return id_;
}

// The one place where a piece's text goes to the speech engine: any step that prepares the text
// for the engine belongs in Synthesizer::EngineText, whose result the piece's key covers.
std::optional<Pcm> SpeechJob::SpeakPiece(const TextPiece& piece, const std::vector<std::string>& engineTexts,
                                         std::chrono::milliseconds pauseAfter, std::vector<uint32_t>& unitStarts) {
    Pcm joined;
    for (size_t unit = 0; unit < piece.units.size(); ++unit) {
        auto pcm = synthesizer_.SpeakEngineText(engineTexts[unit], order_.voice, order_.wordsPerMinute);
        if (!pcm) return std::nullopt;
        joined.sampleRate = pcm->sampleRate;
        // The engine's silence at either end of a text depends on what it spoke before (a block of
        // it is handed out late, at the start of the next text): cut off, and a fixed lead-in put in
        // its place, a unit sounds the same whatever came before it, and a kept piece matches one made
        // again byte for byte.
        auto& samples = pcm->samples;
        const auto audible = [](int16_t s) { return s > kQuiet || s < -kQuiet; };
        const auto first = std::find_if(samples.begin(), samples.end(), audible);
        const auto last = std::find_if(samples.rbegin(), std::make_reverse_iterator(first), audible).base();
        joined.samples.resize(joined.samples.size() + static_cast<size_t>(pcm->sampleRate * kLeadIn.count() / 1000), 0);
        unitStarts.push_back(static_cast<uint32_t>(joined.samples.size()));
        if (first == last) continue;
        // Measured: units spoken apart and joined without a pause last within 2 % of the text spoken
        // whole (1.3 % over 20,000 characters); a pause of 345 ms after each made it 8.7 %. Only a
        // piece's end gets the pause of a join (see PauseAfter).
        joined.samples.insert(joined.samples.end(), first, last);
        if (unit + 1 == piece.units.size()) {
            joined.samples.resize(
                joined.samples.size() + static_cast<size_t>(pcm->sampleRate * pauseAfter.count() / 1000), 0);
        }
    }
    return joined;
}

void SpeechJob::Fail(std::string why) {
    std::lock_guard guard(lock_);
    if (failure_.empty()) failure_ = std::move(why);
}

void SpeechJob::Deliver(size_t index, std::optional<CachedPiece> audio) {
    {
        std::lock_guard guard(lock_);
        --inFlight_;
        if (!audio) {
            if (failure_.empty()) failure_ = "The audio could not be encoded.";
        } else if (failure_.empty()) {
            finished_.emplace(index, std::move(*audio));
            for (auto next = finished_.find(written_); next != finished_.end(); next = finished_.find(written_)) {
                if (!WriteAll(part_, next->second.frames)) {
                    failure_ = "The audio could not be stored.";
                    break;
                }
                if (bytes_ == 0 && !next->second.frames.empty() && order_.metrics) {
                    order_.metrics->firstByte.Observe(
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - order_.asked).count());
                }
                if (!order_.pcm) Place(order_.pieces[written_], next->second);
                bytes_ += next->second.frames.size();
                finished_.erase(next);
                ++written_;
            }
        }
    }
    changed_.notify_all();
}

uint32_t SpeechJob::Milliseconds(uint64_t samples) const {
    return sampleRate_ > 0 ? static_cast<uint32_t>(samples * 1000 / static_cast<uint64_t>(sampleRate_)) : 0;
}

void SpeechJob::Place(const TextPiece& piece, const CachedPiece& audio) {
    const auto run = WalkMp3Frames(audio.frames);
    if (run) sampleRate_ = run->sampleRate;
    for (size_t unit = 0; unit < piece.units.size() && unit < audio.sentenceStarts.size(); ++unit) {
        const uint32_t start = Milliseconds(decodedSamples_ + kDecodedDelaySamples + audio.sentenceStarts[unit]);
        if (piece.units[unit].startsSentence && placedSentences_ < timeline_.sentences.size()) {
            timeline_.sentences[placedSentences_++].startMs = start;
        }
        if (piece.units[unit].startsParagraph && placedParagraphs_ < timeline_.paragraphs.size()) {
            timeline_.paragraphs[placedParagraphs_++].startMs = start;
        }
    }
    if (run) decodedSamples_ += static_cast<uint64_t>(run->frames) * static_cast<uint64_t>(run->samplesPerFrame);
}

bool SpeechJob::FinishTimeline() {
    timeline_.totalMs = Milliseconds(decodedSamples_);
    auto& paragraphs = timeline_.paragraphs;
    for (size_t i = 0; i < paragraphs.size(); ++i) {
        paragraphs[i].endMs = i + 1 < paragraphs.size() ? paragraphs[i + 1].startMs : timeline_.totalMs;
    }
    if (tagBytes_ == 0) return true;  // a job without its tag
    const std::string tag = Id3v23Tag(order_.text, timeline_);
    if (tag.size() != tagBytes_) return false;
    return pwrite(part_, tag.data(), tag.size(), 0) == static_cast<ssize_t>(tag.size());
}

bool SpeechJob::WriteSideFiles() {
    return WriteFile(LrcPath(order_.folder, id_), LrcLines(timeline_)) &&
           WriteFile(SrtPath(order_.folder, id_), SrtCues(timeline_));
}

void SpeechJob::Run() {
    const auto stopped = [this] { return Stopped(); };
    if (!pass_->WaitTurn(stopped)) {
        pass_.reset();
        order_.room.reset();
        Fail("The service stopped before the speech was made.");
        End(State::Failed);
        return;
    }
    // Claimed only now that the job runs: a job waiting for its turn leaves no file behind.
    std::filesystem::path part;
    if (auto claimed = ClaimPart(order_.folder)) {
        std::lock_guard guard(lock_);
        id_ = claimed->id;
        part_ = claimed->fd;
        part = PartPath(order_.folder, id_);
        reader_ = open(part.c_str(), O_RDONLY | O_CLOEXEC);
    } else {
        Fail("The audio could not be stored.");
    }

    // The tag goes first, with the size it will have once the times are known. Raw samples carry none.
    timeline_ = Skeleton(order_.pieces);
    if (part_ >= 0 && !order_.pcm && order_.tagged) {
        const std::string tag = Id3v23Tag(order_.text, timeline_);
        tagBytes_ = tag.size();
        if (!WriteAll(part_, tag)) Fail("The audio could not be stored.");
    }

    // Pieces ahead of the file are bounded: a slow piece holds back at most this many finished ones.
    const size_t ahead = 2 * encoders_.Threads();
    const auto started = std::chrono::steady_clock::now();
    size_t sampleCount = 0;  // of raw samples, which have no frames to count
    int sampleRate = 0;
    // Raw samples are never kept: a kept piece is MP3 frames.
    SentenceCache* const cache = order_.pcm ? nullptr : order_.cache;
    for (size_t index = 0; index < order_.pieces.size() && part_ >= 0; ++index) {
        {
            std::unique_lock guard(lock_);
            // The service's stop comes without a notification: look again every few milliseconds.
            while (!changed_.wait_for(guard, std::chrono::milliseconds(20),
                                      [&] { return !failure_.empty() || Stopped() || index - written_ < ahead; })) {}
            if (!failure_.empty() || Stopped()) break;
        }
        const TextPiece& piece = order_.pieces[index];
        const auto pauseAfter =
            index + 1 < order_.pieces.size() ? PauseAfter(piece.units.back().text) : std::chrono::milliseconds(0);
        std::vector<std::string> engineTexts;
        std::vector<std::string> keyFields = {kPieceMaking,
                                              synthesizer_.Version(),
                                              EncoderSettings(),
                                              order_.voice,
                                              std::to_string(order_.wordsPerMinute),
                                              std::to_string(pauseAfter.count())};
        for (const SpokenUnit& unit : piece.units) {
            engineTexts.push_back(synthesizer_.EngineText(unit.text));
            keyFields.push_back(engineTexts.back());
        }
        const std::string key = PieceKey(keyFields);
        {
            std::lock_guard guard(lock_);
            ++inFlight_;
        }
        if (cache) {
            if (auto kept = cache->Find(key)) {
                Deliver(index, std::move(*kept));
                continue;
            }
        }
        std::vector<uint32_t> unitStarts;
        auto pcm = SpeakPiece(piece, engineTexts, pauseAfter, unitStarts);
        if (!pcm) {
            Fail("The speech engine failed on this text.");
            Deliver(index, CachedPiece{});
            break;
        }
        sampleCount += pcm->samples.size();
        sampleRate = pcm->sampleRate;
        if (pcm->samples.empty()) {  // punctuation alone, say: nothing to encode, nothing to append
            Deliver(index, CachedPiece{std::string(), std::move(unitStarts)});
            continue;
        }
        auto samples = std::make_shared<Pcm>(std::move(*pcm));
        const bool handed = encoders_.Run(
            [this, index, samples, cache, key, starts = std::move(unitStarts)]() mutable {
                auto mp3 =
                    order_.pcm ? std::optional<std::string>(RawSamples(*samples)) : EncodeMp3(*samples, &cancelled_);
                samples.reset();
                if (!mp3) {
                    // Ended by the stop, which the loop reports, or refused by the encoder.
                    Deliver(index, Stopped() ? std::optional<CachedPiece>(CachedPiece{}) : std::nullopt);
                    return;
                }
                CachedPiece audio{std::move(*mp3), std::move(starts)};
                if (cache) cache->Keep(key, audio);
                Deliver(index, std::move(audio));
            },
            stopped);
        if (!handed) Deliver(index, CachedPiece{});
    }

    std::unique_lock guard(lock_);
    while (!changed_.wait_for(guard, std::chrono::milliseconds(20), [this] { return inFlight_ == 0; })) {
        if (serviceStopping_) cancelled_ = true;  // the encoders look at this flag only
    }
    if (failure_.empty() && Stopped()) failure_ = "The speech was stopped before it was whole.";
    if (failure_.empty() && bytes_ == 0) failure_ = "The text 'ment' has nothing to speak.";
    if (failure_.empty() && written_ != order_.pieces.size()) failure_ = "The audio could not be stored.";
    if (failure_.empty() && !order_.pcm && !(FinishTimeline() && WriteSideFiles())) {
        failure_ = "The audio could not be stored.";
    }
    // Renamed or removed while still open, so the claim holds until the partial file is gone: a sweeper never
    // sees it unlocked. A file system may report a failed write only at close: then the audio is not
    // whole and goes too. Raw samples were only ever read as they came, and go either way.
    bool whole = failure_.empty() && (order_.pcm || FinishAudio(order_.folder, id_));
    std::error_code ignored;
    if (whole && order_.pcm) std::filesystem::remove(part, ignored);
    if (!whole && part_ >= 0) {
        std::filesystem::remove(part, ignored);
        std::filesystem::remove(LrcPath(order_.folder, id_), ignored);
        std::filesystem::remove(SrtPath(order_.folder, id_), ignored);
    }
    if (part_ >= 0 && close(part_) != 0 && whole) {
        std::filesystem::remove(AudioPath(order_.folder, id_), ignored);
        std::filesystem::remove(LrcPath(order_.folder, id_), ignored);
        std::filesystem::remove(SrtPath(order_.folder, id_), ignored);
        whole = false;
    }
    part_ = -1;
    if (!whole && failure_.empty()) failure_ = "The audio could not be stored.";
    guard.unlock();
    pass_.reset();  // the next job may start while this one's answer is still being sent
    order_.room.reset();
    if (whole && order_.metrics) {
        const size_t characters = CountUtf8CodePoints(order_.text).value_or(0);
        order_.metrics->characters += characters;
        if (order_.pcm) {
            if (sampleRate > 0)
                order_.metrics->audioMilliseconds += sampleCount * 1000 / static_cast<size_t>(sampleRate);
        } else {
            order_.metrics->audioMilliseconds += Milliseconds(decodedSamples_);
        }
        if (characters > 0) {
            const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            order_.metrics->synthesisPerCharacter.Observe(took / static_cast<double>(characters));
        }
    }
    End(whole ? State::Done : State::Failed);
}

void SpeechJob::End(State state) {
    {
        std::lock_guard guard(lock_);
        state_ = state;
    }
    changed_.notify_all();
    if (ended_) ended_();
}
