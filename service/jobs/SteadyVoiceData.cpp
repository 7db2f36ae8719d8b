/*
 * Makes a temporary espeak-ng data folder of symbolic links into the installed data plus one
 * written voice variant; the destructor removes the folder.
 */
#include "jobs/SteadyVoiceData.h"

#include <stdlib.h>

#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace {

// Links every entry of `from` into `to`, except the one named `except`.
bool LinkEntries(const fs::path& from, const fs::path& to, const std::string& except) {
    std::error_code error;
    for (fs::directory_iterator it(from, error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename() == except) continue;
        fs::create_symlink(it->path(), to / it->path().filename(), error);
        if (error) return false;
    }
    return !error;
}

}  // namespace

std::unique_ptr<SteadyVoiceData> SteadyVoiceData::Make(const fs::path& installedData, std::string& error) {
    // mkdtemp replaces the XXXXXX in place, so pattern becomes the new folder's path.
    std::string pattern = (fs::temp_directory_path() / "tarvinel-speechd-voice-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        error = "cannot make a folder for the voice data in " + fs::temp_directory_path().string();
        return nullptr;
    }
    std::unique_ptr<SteadyVoiceData> data(new SteadyVoiceData(pattern));
    const fs::path copy = data->root_ / "espeak-ng-data";
    std::error_code made;
    // These folders are real, not links, so the variant file can sit beside linked voices; each
    // LinkEntries call skips the folder made at its level.
    fs::create_directories(copy / "voices" / "!v", made);
    const bool linked = !made && LinkEntries(installedData, copy, "voices") &&
                        LinkEntries(installedData / "voices", copy / "voices", "!v") &&
                        LinkEntries(installedData / "voices" / "!v", copy / "voices" / "!v", "");
    // kSteadyVariant + 1 skips its leading '+', so the file bears the variant's bare name.
    std::ofstream variant(copy / "voices" / "!v" / (kSteadyVariant + 1));
    variant << "language variant\nname tarvinel-steady\nflutter 0\nroughness 0\n";
    variant.close();
    // Returning nullptr destroys data, whose destructor removes the half-made folder.
    if (!linked || !variant) {
        error = "cannot link espeak-ng's data from " + installedData.string();
        return nullptr;
    }
    return data;
}

SteadyVoiceData::~SteadyVoiceData() {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
}
