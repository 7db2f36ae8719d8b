#include "app/Mp3Player.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

#include "app/Mp3Decoder.h"
#include "sys/Bound.h"
#include "sys/Owner.h"
#include "sys/Win.h"
#include "util/Files.h"
#include "util/Mp3Frames.h"

namespace {

// Output buffers queued on the device, and the sound each holds: short enough that the first
// sound comes at once, enough of them that the device never runs dry.
constexpr size_t kBuffers = 4;
constexpr DWORD kBufferMilliseconds = 100;

// The wave mapper's output, with the buffers queued on it. Going away stops the sound at once and
// takes every buffer back before the device closes.
class WaveOutput {
  public:
    static std::unique_ptr<WaveOutput> Open(const WAVEFORMATEX& format, HANDLE doneEvent) {
        HWAVEOUT device = nullptr;
        WAVEFORMATEX f = format;
        if (bound::waveOutOpen()(&device, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(doneEvent), 0, CALLBACK_EVENT) !=
            MMSYSERR_NOERROR) {
            return nullptr;
        }
        std::unique_ptr<WaveOutput> out(new WaveOutput(device));
        const size_t bytes = format.nAvgBytesPerSec * kBufferMilliseconds / 1000;
        for (Buffer& b : out->buffers_) b.data.resize(bytes - bytes % format.nBlockAlign);
        return out;
    }
    ~WaveOutput() {
        bound::waveOutReset()(device_);
        for (Buffer& b : buffers_) {
            if (b.header.dwFlags & WHDR_PREPARED) bound::waveOutUnprepareHeader()(device_, &b.header, sizeof b.header);
        }
        bound::waveOutClose()(device_);
    }
    WaveOutput(const WaveOutput&) = delete;
    WaveOutput& operator=(const WaveOutput&) = delete;

    // Refills the buffers the device has given back, oldest first so that the sound keeps its order,
    // and queues them. False once the sound is over: all of it decoded and none left on the device.
    bool Feed(Mp3Decoder& decoder, int& passesLeft) {
        for (size_t i = 0; i < kBuffers; i++) {
            Buffer& b = buffers_[next_];
            if (Playing(b)) break;
            b.queued = false;
            const size_t n = Fill(decoder, passesLeft, b.data);
            if (n == 0) break;
            if (b.header.dwFlags & WHDR_PREPARED) bound::waveOutUnprepareHeader()(device_, &b.header, sizeof b.header);
            b.header = WAVEHDR{};
            b.header.lpData = reinterpret_cast<LPSTR>(b.data.data());
            b.header.dwBufferLength = static_cast<DWORD>(n);
            if (bound::waveOutPrepareHeader()(device_, &b.header, sizeof b.header) != MMSYSERR_NOERROR ||
                bound::waveOutWrite()(device_, &b.header, sizeof b.header) != MMSYSERR_NOERROR) {
                return false;
            }
            b.queued = true;
            next_ = (next_ + 1) % kBuffers;
        }
        // A device may have played every buffer by now (this thread held up on a loaded machine, or a
        // device faster than real time): that is no end while there is sound left to decode. Each
        // buffer it gave back has set the event, so the next call comes at once.
        if (passesLeft > 0) return true;
        for (const Buffer& b : buffers_) {
            if (Playing(b)) return true;
        }
        return false;
    }

  private:
    struct Buffer {
        std::vector<uint8_t> data;
        WAVEHDR header{};
        bool queued = false;
    };
    explicit WaveOutput(HWAVEOUT device) : device_(device) {}
    static bool Playing(const Buffer& b) { return b.queued && !(b.header.dwFlags & WHDR_DONE); }

    // Decodes into one buffer, going on with the next pass when a pass ends inside it.
    static size_t Fill(Mp3Decoder& decoder, int& passesLeft, std::vector<uint8_t>& data) {
        size_t n = 0;
        while (n < data.size() && passesLeft > 0) {
            n += decoder.Read(data.data() + n, data.size() - n);
            if (n < data.size() && --passesLeft > 0) decoder.Rewind();  // that pass is over
        }
        return n;
    }

    HWAVEOUT device_;
    std::array<Buffer, kBuffers> buffers_;
    size_t next_ = 0;  // the buffer queued longest ago, which the device gives back first
};

// How long a stop waits for the playback's thread. It normally ends within a few tens of
// milliseconds; one held up inside the system's sound code (a device close that Wine never
// answers) must not freeze the window, nor shut-down, for good.
constexpr DWORD kStopWaitMilliseconds = 2000;

// The system library that holds a bound function, held for as long as its owner lasts.
template <typename Function>
ModuleOwner HoldLibraryOf(Function function) {
    HMODULE module = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                       reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(function)), &module);
    return ModuleOwner(module);
}

// One playback: its decoder, its thread, and the event that stops it. Its thread holds it too, so
// that a thread the player stopped waiting for still finds it whole; and it holds the audio
// compression and wave-output libraries (binding both on the caller's thread, before the thread
// starts), so that shut-down never frees them under a thread still inside them.
class Playback {
  public:
    Playback(std::unique_ptr<ReadableFile> file, const Mp3Audio& audio, int times)
        : file_(std::move(file)),
          audio_(audio),
          passesLeft_(times),
          stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          done_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
          codec_(HoldLibraryOf(bound::acmStreamOpen())),
          device_(HoldLibraryOf(bound::waveOutOpen())) {}
    Playback(const Playback&) = delete;
    Playback& operator=(const Playback&) = delete;

    static bool Start(const std::shared_ptr<Playback>& playback) {
        if (!playback->stop_ || !playback->done_ || !playback->codec_ || !playback->device_) return false;
        auto* held = new std::shared_ptr<Playback>(playback);
        playback->running_ = true;
        playback->thread_.Reset(CreateThread(nullptr, 0, &Playback::ThreadMain, held, 0, nullptr));
        if (playback->thread_) return true;
        playback->running_ = false;
        delete held;
        return false;
    }
    // Tells the thread to stop and waits for it to end, for a while: a thread that does not end in
    // time is left to end by itself, which it does as soon as the system lets it go.
    void Stop() {
        SetEvent(stop_.Get());
        WaitForSingleObject(thread_.Get(), kStopWaitMilliseconds);
    }
    bool Running() const { return running_; }

  private:
    static DWORD WINAPI ThreadMain(void* held) {
        const std::unique_ptr<std::shared_ptr<Playback>> self(static_cast<std::shared_ptr<Playback>*>(held));
        Playback& playback = **self;
        try {
            playback.Play();
        } catch (...) {
            // Out of memory where no handler reports it (the player's tests): silence, like any file
            // that cannot be played. In Tarvinel the fatal report has ended the process first.
        }
        playback.running_ = false;
        return 0;
    }
    // A playback stopped before it reached the codec or the device never opens them: rapid
    // restarts would otherwise each pay for opening and closing both.
    void Play() {
        if (Stopped()) return;
        std::unique_ptr<Mp3Decoder> decoder = Mp3Decoder::Open(std::move(file_), audio_);
        if (!decoder || Stopped()) return;
        std::unique_ptr<WaveOutput> out = WaveOutput::Open(decoder->PcmFormat(), done_.Get());
        if (!out) return;
        const HANDLE events[] = {stop_.Get(), done_.Get()};
        while (out->Feed(*decoder, passesLeft_)) {
            if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) break;
        }
    }
    bool Stopped() const { return WaitForSingleObject(stop_.Get(), 0) == WAIT_OBJECT_0; }

    std::unique_ptr<ReadableFile> file_;  // handed to the decoder on the thread
    Mp3Audio audio_;
    int passesLeft_;
    KernelHandle stop_, done_;
    ModuleOwner codec_, device_;
    std::atomic<bool> running_{false};
    KernelHandle thread_;
};

std::shared_ptr<Playback> gPlayback;

void PlayOnDevice(int times, const Text& file) {
    StopMp3();
    if (times < 1) return;
    // What is not whole MP3 audio is refused here, so that it never costs a thread. The walk reads
    // the file a piece at a time, and the decoder then reads it the same way: no size is too large.
    std::unique_ptr<ReadableFile> mp3 = OpenForReading(file);
    Mp3Audio audio;
    if (!mp3 || !WalkMp3File(*mp3, &audio)) return;
    auto playback = std::make_shared<Playback>(std::move(mp3), audio, times);
    if (Playback::Start(playback)) gPlayback = std::move(playback);
}

PlayMp3Function gPlay = PlayOnDevice;

}  // namespace

void PlayMp3(int times, const Text& file) { gPlay(times, file); }

void StopMp3() {
    if (gPlayback) gPlayback->Stop();
    gPlayback.reset();
}

bool Mp3Playing() { return gPlayback && gPlayback->Running(); }

PlayMp3Function SetPlayMp3ForTesting(PlayMp3Function play) {
    PlayMp3Function previous = gPlay;
    gPlay = play ? play : PlayOnDevice;
    return previous;
}
