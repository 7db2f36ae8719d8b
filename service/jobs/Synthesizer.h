#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "jobs/SteadyVoiceData.h"

class PinyinReader;

struct Pcm {
    int sampleRate = 0;
    std::vector<int16_t> samples;  // mono
};

// The process's one espeak-ng engine. espeak-ng keeps global state and is not thread-safe, so
// every call holds the engine's lock; the engine is shut down with the last owner.
class Synthesizer {
  public:
    static std::unique_ptr<Synthesizer> Open(std::string& error);
    ~Synthesizer();
    Synthesizer(const Synthesizer&) = delete;
    Synthesizer& operator=(const Synthesizer&) = delete;

    // Texts then reach the engine as the front end reads them. Set once, before the engine is shared
    // between threads; the reader must outlive the engine.
    void UseFrontEnd(const PinyinReader* reader) { reader_ = reader; }

    bool HasVoice(std::string_view voice);
    int SampleRate() const { return sampleRate_; }
    // nullopt when the voice cannot be selected or the engine reports a failure.
    std::optional<Pcm> Speak(std::string_view utf8Text, std::string_view voice, int wordsPerMinute);
    // The same in two steps: what the engine is given for a text (the front end's reading), which
    // decides the sound together with the voice, rate and version, and the speaking of it.
    std::string EngineText(std::string_view utf8Text) const;
    std::optional<Pcm> SpeakEngineText(const std::string& engineText, std::string_view voice, int wordsPerMinute);
    // espeak-ng's version and data, for keys of kept audio.
    const std::string& Version() const { return version_; }
    // The engine's phoneme mnemonics for the text, clauses separated by spaces.
    std::string Phonemes(std::string_view utf8Text, std::string_view voice);

  private:
    Synthesizer(int sampleRate, std::string version) : sampleRate_(sampleRate), version_(std::move(version)) {}
    bool SelectVoice(std::string_view voice);

    std::mutex lock_;
    const int sampleRate_;
    const std::string version_;
    std::string selected_;                        // the voice the engine has loaded; under the lock
    std::unique_ptr<SteadyVoiceData> voiceData_;  // the engine's data, in use until it is shut down
    const PinyinReader* reader_ = nullptr;
};
