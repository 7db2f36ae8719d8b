#include "jobs/SpeechJob.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <system_error>

#include "base/Utf8.h"
#include "jobs/Mp3Encoder.h"
#include "jobs/TextPieces.h"
#include "storage/AudioStore.h"

namespace {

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
    if (reader_ < 0 || offset >= bytes_) return {};
    std::string bytes(std::min(most, bytes_ - offset), '\0');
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
// for the engine belongs right here.
std::optional<Pcm> SpeechJob::SpeakPiece(std::string_view text) {
    return synthesizer_.Speak(text, order_.voice, order_.wordsPerMinute);
}

void SpeechJob::Fail(std::string why) {
    std::lock_guard guard(lock_);
    if (failure_.empty()) failure_ = std::move(why);
}

void SpeechJob::Deliver(size_t index, std::optional<std::string> mp3) {
    {
        std::lock_guard guard(lock_);
        --inFlight_;
        if (!mp3) {
            if (failure_.empty()) failure_ = "The audio could not be encoded.";
        } else if (failure_.empty()) {
            finished_.emplace(index, std::move(*mp3));
            for (auto next = finished_.find(written_); next != finished_.end(); next = finished_.find(written_)) {
                if (!WriteAll(part_, next->second)) {
                    failure_ = "The audio could not be stored.";
                    break;
                }
                if (bytes_ == 0 && !next->second.empty() && order_.metrics) {
                    order_.metrics->firstByte.Observe(
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - order_.asked).count());
                }
                bytes_ += next->second.size();
                finished_.erase(next);
                ++written_;
            }
        }
    }
    changed_.notify_all();
}

void SpeechJob::Run() {
    const auto stopped = [this] { return Stopped(); };
    if (!pass_->WaitTurn(stopped)) {
        pass_.reset();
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

    // Pieces ahead of the file are bounded: a slow piece holds back at most this many finished ones.
    const size_t ahead = 2 * encoders_.Threads();
    const auto started = std::chrono::steady_clock::now();
    size_t sampleCount = 0;
    int sampleRate = 0;
    for (size_t index = 0; index < order_.pieces.size() && part_ >= 0; ++index) {
        {
            std::unique_lock guard(lock_);
            // The service's stop comes without a notification: look again every few milliseconds.
            while (!changed_.wait_for(guard, std::chrono::milliseconds(20),
                                      [&] { return !failure_.empty() || Stopped() || index - written_ < ahead; })) {}
            if (!failure_.empty() || Stopped()) break;
        }
        auto pcm = SpeakPiece(order_.pieces[index]);
        if (!pcm) {
            Fail("The speech engine failed on this text.");
            break;
        }
        if (index + 1 < order_.pieces.size() && !pcm->samples.empty()) {
            const auto pause = PauseAfter(order_.pieces[index]);
            pcm->samples.resize(pcm->samples.size() + static_cast<size_t>(pcm->sampleRate * pause.count() / 1000), 0);
        }
        {
            std::lock_guard guard(lock_);
            ++inFlight_;
        }
        sampleCount += pcm->samples.size();
        sampleRate = pcm->sampleRate;
        if (pcm->samples.empty()) {  // punctuation alone, say: nothing to encode, nothing to append
            Deliver(index, std::string());
            continue;
        }
        auto samples = std::make_shared<Pcm>(std::move(*pcm));
        const bool handed = encoders_.Run(
            [this, index, samples]() mutable {
                auto mp3 =
                    order_.pcm ? std::optional<std::string>(RawSamples(*samples)) : EncodeMp3(*samples, &cancelled_);
                samples.reset();
                if (!mp3 && Stopped()) mp3 = std::string();  // ended by the stop, which the loop reports
                Deliver(index, std::move(mp3));
            },
            stopped);
        if (!handed) Deliver(index, std::string());
    }

    std::unique_lock guard(lock_);
    while (!changed_.wait_for(guard, std::chrono::milliseconds(20), [this] { return inFlight_ == 0; })) {
        if (serviceStopping_) cancelled_ = true;  // the encoders look at this flag only
    }
    if (failure_.empty() && Stopped()) failure_ = "The speech was stopped before it was whole.";
    if (failure_.empty() && bytes_ == 0) failure_ = "The text 'ment' has nothing to speak.";
    if (failure_.empty() && written_ != order_.pieces.size()) failure_ = "The audio could not be stored.";
    std::error_code ignored;
    // Renamed or removed while still open, so the claim holds until the partial file is gone: a sweeper never
    // sees it unlocked. A file system may report a failed write only at close: then the audio is not
    // whole and goes too.
    bool whole = failure_.empty() && (order_.pcm || FinishAudio(order_.folder, id_));
    if (whole && order_.pcm) std::filesystem::remove(part, ignored);
    if (!whole && part_ >= 0) std::filesystem::remove(part, ignored);
    if (part_ >= 0 && close(part_) != 0 && whole) {
        std::filesystem::remove(AudioPath(order_.folder, id_), ignored);
        whole = false;
    }
    part_ = -1;
    if (!whole && failure_.empty()) failure_ = "The audio could not be stored.";
    guard.unlock();
    pass_.reset();  // the next job may start while this one's answer is still being sent
    if (whole && order_.metrics) {
        size_t characters = 0;
        for (const std::string& piece : order_.pieces) characters += CountUtf8CodePoints(piece).value_or(0);
        order_.metrics->characters += characters;
        if (sampleRate > 0) order_.metrics->audioMilliseconds += sampleCount * 1000 / static_cast<size_t>(sampleRate);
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
