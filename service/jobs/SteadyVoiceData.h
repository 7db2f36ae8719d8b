#pragma once

#include <filesystem>
#include <memory>
#include <string>

// espeak-ng varies its pitch and roughness with counters that run on from one text to the next, so
// the same text spoken twice in one process sounds a little different each time, and kept pieces
// could never match a piece made again. This is a folder for espeak-ng's data that links every file
// of the installed data and adds one voice variant, kSteadyVariant, without those variations. It is
// removed with its owner.
class SteadyVoiceData {
  public:
    // nullptr when the installed data cannot be found or the folder cannot be made.
    static std::unique_ptr<SteadyVoiceData> Make(const std::filesystem::path& installedData, std::string& error);
    ~SteadyVoiceData();
    SteadyVoiceData(const SteadyVoiceData&) = delete;
    SteadyVoiceData& operator=(const SteadyVoiceData&) = delete;

    // What espeak_Initialize takes: the folder that holds espeak-ng-data.
    const std::filesystem::path& Root() const { return root_; }

  private:
    explicit SteadyVoiceData(std::filesystem::path root) : root_(std::move(root)) {}
    const std::filesystem::path root_;
};

inline constexpr const char* kSteadyVariant = "+tarvinel-steady";
