#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "base/ClientAddress.h"

struct Options {
    std::string listen = "127.0.0.1";
    int port = 80;  // 0: any free port, reported when listening
    // The port clients reach the service at, for audio addresses whose Host names none; 0: the port it
    // listens on. Behind a front door on port 80 that is 80, whatever port the service listens on.
    int publicPort = 0;
    std::filesystem::path audioFolder;
    std::chrono::seconds maxAge{600};
    size_t maxChars = 20000;
    size_t jobs = 0;              // texts made at once; 0: one per core
    size_t queue = 16;            // texts waiting for a turn; beyond them a request is turned away at once
    size_t maxConnections = 0;    // open at once; 0: as many as the file limit leaves room for, at most 4096
    size_t perClient = 0;         // running or waiting jobs one client address may have; 0: no limit
    TrustedFronts trustedFronts;  // peers whose X-Real-IP names the client, and who may read /metrics
    std::string apiKeysFile;      // empty: /v1/audio/speech needs no key
    // Storage, in MiB: the piece cache (0: none), the audio folder and cache together (0: no cap), and
    // what the disk keeps free (a job that would take it below this is refused).
    uint64_t cacheMib = 256;
    uint64_t maxAudioMib = 0;
    uint64_t minFreeMib = 64;
    bool help = false;
    bool printPinyin = false;  // read stdin lines, print their syllables, serve nothing
    std::string pinyinTable;   // empty: the one the build made
    std::string lexicon;       // the operator's own readings, read again when it changes; empty: none
};

struct OptionsError {
    std::string message;
};

std::variant<Options, OptionsError> ParseOptions(const std::vector<std::string>& args);
extern const char* const kUsage;
