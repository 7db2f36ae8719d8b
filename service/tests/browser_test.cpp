#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <string>

#include "HttpFetch.h"
#include "Mp3Check.h"
#include "ServiceProcess.h"
#include "StreamClient.h"

namespace fs = std::filesystem;

namespace {

// Runs the command to its end; what it printed on stdout.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char chunk[4096];
        for (size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;) out.append(chunk, got);
        pclose(pipe);
    }
    return out;
}

double Number(const std::string& json, const std::string& name) {
    std::smatch found;
    const std::regex pattern("\"" + name + "\":([0-9.eE+-]+)");
    return std::regex_search(json, found, pattern) ? std::stod(found[1]) : -1;
}

TEST(Browser, AnAudioElementPlaysTheAddressAndSeeksByARangeRequest) {
    ASSERT_TRUE(fs::exists(CHROMIUM_BINARY)) << CHROMIUM_BINARY << " is missing: scripts/test installs chromium";
    ASSERT_TRUE(fs::exists(NODE_BINARY)) << NODE_BINARY << " is missing: scripts/test installs nodejs";
    ServiceProcess service;
    ASSERT_TRUE(service.Started());
    // A few minutes of speech: more than a browser reads ahead, so the seek needs bytes from the middle.
    const HttpAnswer page = HttpFetch(
        service.Port(), "/bin/makeColorPlusGuest.jsp?sex=201&speed=0&ment=" + EncodeLikeClient(ChineseText(1500)));
    const std::string address = CutAddress(page.body);
    ASSERT_FALSE(address.empty()) << page.body.substr(0, 300);
    const auto audio = ReadMpegAudio(HttpFetch(service.Port(), address.substr(address.find("/audio/"))).body);
    ASSERT_TRUE(audio);

    const fs::path profile = fs::temp_directory_path() / ("speechd-chromium-" + std::to_string(getpid()));
    const std::string json = Output(std::string(NODE_BINARY) + " '" + BROWSER_SCRIPT + "' '" + CHROMIUM_BINARY + "' '" +
                                    address + "' '" + profile.string() + "'");
    fs::remove_all(profile);
    std::printf("%s\n", json.c_str());
    const double duration = Number(json, "duration");
    EXPECT_NEAR(duration, audio->seconds, 0.5) << json;
    EXPECT_NEAR(Number(json, "seekedTo"), duration / 2, 1.0) << json;
    // Some answer for the address is a part that begins past the first byte: the seek's.
    const std::regex seekPart("\"status\":206,\"contentRange\":\"bytes [1-9][0-9]*-");
    EXPECT_TRUE(std::regex_search(json, seekPart)) << json;
    EXPECT_EQ(json.find("\"status\":200"), std::string::npos) << "the browser was sent more than it asked for";
}

}  // namespace
