#include <malloc.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <thread>
#include <variant>

#include "answers/SpeechRequest.h"
#include "answers/SpeechService.h"
#include "base/Options.h"
#include "base/ProgramFolder.h"
#include "jobs/Synthesizer.h"
#include "pinyin/PinyinReader.h"
#include "pinyin/PrintPinyin.h"
#include "storage/AudioSweeper.h"
#include "web/Server.h"

namespace {

// Each connection is a file; the soft limit is raised to the hard one, and the connections leave
// room under it for the audio files, the jobs and the libraries.
size_t MostConnections(size_t asked) {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        setrlimit(RLIMIT_NOFILE, &files);
        getrlimit(RLIMIT_NOFILE, &files);
    }
    if (asked != 0) return asked;
    const size_t room = files.rlim_cur > 256 ? static_cast<size_t>(files.rlim_cur) - 128 : 128;
    return std::min<size_t>(4096, room);
}

// Installed, the table lies in the data folder beside the binary's (<prefix>/share/tarvinel-speechd);
// in the build tree, in the pinyin folder beside the binary. The path the build wrote in comes last,
// for a binary copied elsewhere on the machine that built it.
std::string PinyinTablePath(const Options& options) {
    if (!options.pinyinTable.empty()) return options.pinyinTable;
    const auto found = FindBesideProgram({"../share/tarvinel-speechd/pinyin-table.txt", "pinyin/pinyin-table.txt"});
    return found ? found->string() : PinyinReader::DefaultTablePath();
}

}  // namespace

int main(int argc, char** argv) {
    const auto parsed = ParseOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (const auto* error = std::get_if<OptionsError>(&parsed)) {
        std::fprintf(stderr, "tarvinel-speechd: %s\n%s", error->message.c_str(), kUsage);
        return 2;
    }
    const Options& options = std::get<Options>(parsed);
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }

    // Every thread that allocates would otherwise get a heap of its own (up to eight per core), each
    // keeping the megabytes of the speech it once held: measured under a burst of 16 requests, the
    // peak resident memory fell from 74 to 46 MiB with two.
    mallopt(M_ARENA_MAX, 2);

    std::string tableError;
    const auto reader = PinyinReader::Load(PinyinTablePath(options), tableError);
    if (!reader) {
        std::fprintf(stderr, "tarvinel-speechd: %s\n", tableError.c_str());
        return 1;
    }
    if (options.printPinyin) {
        PrintPinyin(*reader, std::cin, std::cout);
        return 0;
    }
    signal(SIGPIPE, SIG_IGN);  // a client that hangs up must not end the service

    std::error_code folderError;
    std::filesystem::create_directories(options.audioFolder, folderError);
    if (folderError || !std::filesystem::is_directory(options.audioFolder)) {
        std::fprintf(stderr, "tarvinel-speechd: cannot use audio folder %s\n", options.audioFolder.c_str());
        return 1;
    }

    std::string engineError;
    const auto synthesizer = Synthesizer::Open(engineError);
    if (!synthesizer) {
        std::fprintf(stderr, "tarvinel-speechd: %s\n", engineError.c_str());
        return 1;
    }
    synthesizer->UseFrontEnd(reader.get());
    for (const std::string_view voice : KnownVoices()) {
        if (!synthesizer->HasVoice(voice)) {
            std::fprintf(stderr, "tarvinel-speechd: espeak-ng has no voice %.*s\n", static_cast<int>(voice.size()),
                         voice.data());
            return 1;
        }
    }

    SpeechService speech(options, *synthesizer);
    WebSettings settings;
    settings.listen = options.listen;
    settings.port = options.port;
    settings.maxConnections = MostConnections(options.maxConnections);
    settings.threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 2, 4);
    settings.limits = LimitsFor(options.maxChars);
    settings.tooLongMessage =
        "The request is too long: a text may have at most " + std::to_string(options.maxChars) + " characters.";
    WebServer web(std::move(settings), speech.Answers());
    const int port = web.Bind();
    if (port < 0) {
        std::fprintf(stderr, "tarvinel-speechd: cannot listen on %s port %d\n", options.listen.c_str(), options.port);
        return 1;
    }
    speech.Listening(port);
    std::printf("tarvinel-speechd listening on %s port %d, audio in %s\n", options.listen.c_str(), port,
                options.audioFolder.c_str());
    std::fflush(stdout);

    {
        AudioSweeper sweeper(options.audioFolder, options.maxAge);
        web.Run([&speech] { speech.Stop(); });
    }
    speech.Finish();
    std::fprintf(stderr, "tarvinel-speechd: stopped\n");
    return 0;
}
