/*
 * Turns the command-line words into an Options, or an OptionsError whose message names the flag at
 * fault. Flags are read left to right; --help ends the reading at once, --print-pinyin takes no
 * value, and every other flag takes the next word as its value, so a later copy of a flag replaces
 * an earlier one. Numbers go through ParseNumber with inclusive bounds, and the checks that join
 * two flags run only after the loop.
 */
#include "base/Options.h"

#include <charconv>
#include <optional>
#include <string>

const char* const kUsage =
    "usage: tarvinel-speechd --audio-dir DIR [--listen ADDRESS] [--port N] [--public-port N] [--max-age-seconds N]\n"
    "                        [--max-chars N] [--jobs N] [--queue N] [--max-connections N] [--per-client N]\n"
    "                        [--trusted-front LIST] [--api-keys FILE] [--pinyin-table FILE] [--lexicon FILE]\n"
    "                        [--cache-mib N] [--max-audio-mib N] [--min-free-mib N]\n"
    "       tarvinel-speechd --print-pinyin [--pinyin-table FILE] [--lexicon FILE]\n"
    "  --audio-dir DIR        folder for generated audio (created if missing)\n"
    "  --listen ADDRESS       address to listen on (default 127.0.0.1)\n"
    "  --port N               port to listen on, 0 for any free one (default 80)\n"
    "  --public-port N        port clients reach it at, behind a front door (default: --port)\n"
    "  --max-age-seconds N    audio older than this is removed (default 600)\n"
    "  --max-chars N          longest text accepted, in characters (default 20000, at most 200000)\n"
    "  --jobs N               texts made at the same time (default: one per core)\n"
    "  --queue N              texts that may wait for their turn; more are refused at once (default 16)\n"
    "  --max-connections N    connections open at once; more are closed at once (default: 4096, or what\n"
    "                         the file limit leaves room for)\n"
    "  --per-client N         running or waiting texts one client address may have (default: no limit)\n"
    "  --trusted-front LIST   front addresses or networks (a.b.c.d/n), comma-separated, whose X-Real-IP\n"
    "                         header names the client, and which may read /metrics, /healthz, /readyz\n"
    "  --api-keys FILE        bearer keys /v1/audio/speech asks for, one a line (default: none asked)\n"
    "  --cache-mib N          pieces of audio kept for texts made again, shared by instances (default 256, 0: none)\n"
    "  --max-audio-mib N      cap on the audio folder and cache together; the oldest files go first (default 0: none)\n"
    "  --min-free-mib N       free disk space a job must leave; fuller, requests get 503 (default 64)\n"
    "  --pinyin-table FILE    readings of Mandarin words (default: the one the build made)\n"
    "  --lexicon FILE         your own readings, a word and its syllables a line (重庆 chong2 qing4);\n"
    "                         read again within a second of a change\n"
    "  --print-pinyin         print the syllables each line of standard input is read as\n";

namespace {

constexpr long long kMostChars = 200000;

// from_chars reads the whole text as a decimal: an empty text, a leading '+', spaces, trailing
// characters or a value past long long all fail, as does anything outside lowest to highest, both
// included.
std::optional<long long> ParseNumber(const std::string& text, long long lowest, long long highest) {
    long long value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc{} || stop != end || value < lowest || value > highest) return std::nullopt;
    return value;
}

}  // namespace

std::variant<Options, OptionsError> ParseOptions(const std::vector<std::string>& args) {
    Options options;
    bool haveFolder = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& flag = args[i];
        if (flag == "--help" || flag == "-h") {
            // Returned before anything after it is read and before the --audio-dir check, so
            // --help needs no other flag.
            options.help = true;
            return options;
        }
        if (flag == "--print-pinyin") {
            options.printPinyin = true;
            continue;
        }
        // A value-taking flag as the last word, and any unknown last word, end here, which is why
        // the message names both causes.
        if (i + 1 >= args.size()) return OptionsError{"unknown flag or missing value: " + flag};
        // The value is taken before the flag is matched, so an unknown flag in the middle swallows
        // the word after it before it is reported.
        const std::string& value = args[++i];
        if (flag == "--listen") {
            if (value.empty()) return OptionsError{"--listen needs an address"};
            options.listen = value;
        } else if (flag == "--port") {
            // Port 0 is allowed here, for any free port; --public-port starts at 1 because 0 there
            // means the listening port.
            const auto port = ParseNumber(value, 0, 65535);
            if (!port) return OptionsError{"--port needs a number from 0 to 65535"};
            options.port = static_cast<int>(*port);
        } else if (flag == "--public-port") {
            const auto port = ParseNumber(value, 1, 65535);
            if (!port) return OptionsError{"--public-port needs a number from 1 to 65535"};
            options.publicPort = static_cast<int>(*port);
        } else if (flag == "--audio-dir") {
            if (value.empty()) return OptionsError{"--audio-dir needs a folder"};
            options.audioFolder = value;
            haveFolder = true;
        } else if (flag == "--max-age-seconds") {
            // 366 days: 366 × 24 × 3600 = 31622400 seconds, the bound the message states.
            const auto seconds = ParseNumber(value, 1, 366LL * 24 * 3600);
            if (!seconds) return OptionsError{"--max-age-seconds needs a number from 1 to 31622400"};
            options.maxAge = std::chrono::seconds(*seconds);
        } else if (flag == "--pinyin-table") {
            if (value.empty()) return OptionsError{"--pinyin-table needs a file"};
            options.pinyinTable = value;
        } else if (flag == "--lexicon") {
            if (value.empty()) return OptionsError{"--lexicon needs a file"};
            options.lexicon = value;
        } else if (flag == "--max-chars") {
            // The request line grows with it (a Hanzi is 9 bytes of it); see RequestLimits.
            const auto chars = ParseNumber(value, 1, kMostChars);
            if (!chars) return OptionsError{"--max-chars needs a number from 1 to " + std::to_string(kMostChars)};
            options.maxChars = static_cast<size_t>(*chars);
        } else if (flag == "--jobs") {
            const auto jobs = ParseNumber(value, 1, 256);
            if (!jobs) return OptionsError{"--jobs needs a number from 1 to 256"};
            options.jobs = static_cast<size_t>(*jobs);
        } else if (flag == "--queue") {
            // A queue of 0 is allowed: no text waits, and one beyond the running jobs is turned
            // away at once.
            const auto queue = ParseNumber(value, 0, 10000);
            if (!queue) return OptionsError{"--queue needs a number from 0 to 10000"};
            options.queue = static_cast<size_t>(*queue);
        } else if (flag == "--max-connections") {
            const auto most = ParseNumber(value, 1, 1000000);
            if (!most) return OptionsError{"--max-connections needs a number from 1 to 1000000"};
            options.maxConnections = static_cast<size_t>(*most);
        } else if (flag == "--per-client") {
            const auto most = ParseNumber(value, 1, 10000);
            if (!most) return OptionsError{"--per-client needs a number from 1 to 10000"};
            options.perClient = static_cast<size_t>(*most);
        } else if (flag == "--trusted-front") {
            // A repeated --trusted-front replaces the earlier list rather than adding to it.
            auto fronts = TrustedFronts::Parse(value);
            if (!fronts)
                return OptionsError{"--trusted-front needs addresses or networks (a.b.c.d/n), comma-separated"};
            options.trustedFronts = std::move(*fronts);
        } else if (flag == "--api-keys") {
            if (value.empty()) return OptionsError{"--api-keys needs a file"};
            options.apiKeysFile = value;
        } else if (flag == "--cache-mib" || flag == "--max-audio-mib" || flag == "--min-free-mib") {
            // 1 << 30 MiB is the shared upper bound of the three storage sizes.
            const auto mib = ParseNumber(value, 0, 1LL << 30);
            if (!mib) return OptionsError{flag + " needs a number from 0 to 1073741824"};
            (flag == "--cache-mib"       ? options.cacheMib
             : flag == "--max-audio-mib" ? options.maxAudioMib
                                         : options.minFreeMib) = static_cast<uint64_t>(*mib);
        } else {
            return OptionsError{"unknown flag: " + flag};
        }
    }
    // With --print-pinyin nothing is served, so no folder is needed.
    if (!haveFolder && !options.printPinyin) return OptionsError{"--audio-dir is required"};
    // With a cap, the cache must fit inside it with room left: --cache-mib 256 with
    // --max-audio-mib 256 fails, with 257 passes; a cap of 0 skips the check, so the default cache
    // of 256 stands alone.
    if (options.maxAudioMib > 0 && options.cacheMib >= options.maxAudioMib) {
        return OptionsError{"--cache-mib must be less than --max-audio-mib, which holds the cache and the audio"};
    }
    return options;
}
