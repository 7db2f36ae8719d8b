#include "jobs/Synthesizer.h"

#include <espeak-ng/espeak_ng.h>
#include <espeak-ng/speak_lib.h>

#include <atomic>

#include "pinyin/PinyinReader.h"
#include "jobs/SteadyVoiceData.h"

namespace {

std::atomic<bool> engineOpen{false};
// espeak-ng 1.51 cannot start twice: once it has spoken and been shut down, a second start works
// but its shut-down never returns. So the engine starts at most once per process.
std::atomic<bool> engineStarted{false};

int CollectSamples(short* wav, int count, espeak_EVENT* events) {
    auto* pcm = static_cast<Pcm*>(events->user_data);
    if (pcm && wav && count > 0) pcm->samples.insert(pcm->samples.end(), wav, wav + count);
    return 0;  // go on
}

}  // namespace

std::unique_ptr<Synthesizer> Synthesizer::Open(std::string& error) {
    if (engineOpen.exchange(true)) {
        error = "the speech engine is already open in this process";
        return nullptr;
    }
    if (engineStarted.exchange(true)) {
        engineOpen = false;
        error = "the speech engine cannot be started a second time in this process";
        return nullptr;
    }
    espeak_ng_InitializePath(nullptr);
    const char* installed = nullptr;
    const char* version = espeak_Info(&installed);
    auto voiceData = SteadyVoiceData::Make(installed ? installed : "", error);
    if (!voiceData) {
        engineOpen = false;
        return nullptr;
    }
    // Given to espeak_Initialize alone, the path would not replace the one found above.
    espeak_ng_InitializePath(voiceData->Root().c_str());
    // Without DONT_EXIT the library ends the whole process when its data is missing.
    const int rate =
        espeak_Initialize(AUDIO_OUTPUT_SYNCHRONOUS, 0, voiceData->Root().c_str(), espeakINITIALIZE_DONT_EXIT);
    if (rate <= 0) {
        engineOpen = false;
        error = "espeak-ng could not start (is espeak-ng-data installed?)";
        return nullptr;
    }
    espeak_SetSynthCallback(CollectSamples);
    std::unique_ptr<Synthesizer> synthesizer(new Synthesizer(
        rate, std::string(version ? version : "") + " " + (installed ? installed : "") + " " + std::to_string(rate)));
    synthesizer->voiceData_ = std::move(voiceData);
    return synthesizer;
}

Synthesizer::~Synthesizer() {
    espeak_Terminate();
    engineOpen = false;
}

// Loading a voice costs tens of milliseconds, as much as speaking a short sentence: a voice already
// selected is kept.
bool Synthesizer::SelectVoice(std::string_view voice) {
    if (voice == selected_) return true;
    selected_.clear();
    if (espeak_SetVoiceByName((std::string(voice) + kSteadyVariant).c_str()) != EE_OK) return false;
    // The engine hands each text's last block of silence out at the start of the next one: once the
    // voice has spoken, every text starts alike, its first included (measured: 859 samples at 22050 Hz).
    espeak_Synth("a1.", 4, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, nullptr);
    espeak_Synchronize();
    selected_ = voice;
    return true;
}

bool Synthesizer::HasVoice(std::string_view voice) {
    std::lock_guard guard(lock_);
    return SelectVoice(voice);
}

std::optional<Pcm> Synthesizer::Speak(std::string_view utf8Text, std::string_view voice, int wordsPerMinute) {
    return SpeakEngineText(EngineText(utf8Text), voice, wordsPerMinute);
}

// Outside the engine's lock: the front end is shared read-only and runs on every thread at once.
std::string Synthesizer::EngineText(std::string_view utf8Text) const {
    return reader_ ? reader_->EspeakText(utf8Text) : std::string(utf8Text);
}

std::optional<Pcm> Synthesizer::SpeakEngineText(const std::string& text, std::string_view voice, int wordsPerMinute) {
    Pcm pcm;
    pcm.sampleRate = sampleRate_;
    std::lock_guard guard(lock_);
    if (!SelectVoice(voice)) return std::nullopt;
    if (espeak_SetParameter(espeakRATE, wordsPerMinute, 0) != EE_OK) return std::nullopt;
    if (espeak_Synth(text.c_str(), text.size() + 1, 0, POS_CHARACTER, 0, espeakCHARS_UTF8, nullptr, &pcm) != EE_OK) {
        return std::nullopt;
    }
    if (espeak_Synchronize() != EE_OK) return std::nullopt;
    return pcm;
}

std::string Synthesizer::Phonemes(std::string_view utf8Text, std::string_view voice) {
    const std::string text(utf8Text);
    std::string phonemes;
    std::lock_guard guard(lock_);
    if (!SelectVoice(voice)) return phonemes;
    const void* cursor = text.c_str();
    while (cursor) {
        const char* clause = espeak_TextToPhonemes(&cursor, espeakCHARS_UTF8, 0);
        if (!clause) break;
        if (!phonemes.empty()) phonemes += ' ';
        phonemes += clause;
    }
    return phonemes;
}
