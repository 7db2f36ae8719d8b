// A burst bigger than the service takes: each client gets its whole MP3 or is turned away at once,
// memory stays bounded, and the service still stops cleanly.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "HttpFetch.h"
#include "Mp3Check.h"
#include "SanitizerAllowance.h"
#include "ServiceProcess.h"
#include "StreamClient.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

struct Outcome {
    bool whole = false;  // a page with an address whose audio downloads whole
    bool busy = false;   // a 503 page
    double seconds = 0;  // from the request to the end of the answer
    double audioSeconds = 0;
};

TEST(Load, SixteenClientsAtOnceGetAWholeMp3OrAPromptBusyPage) {
    constexpr int kClients = 16;
    constexpr auto kDeadline = std::chrono::seconds(static_cast<int>(TimeLimit(150)));
    // Two running and eight waiting let ten of the sixteen in, and the other six should get the
    // busy page.
    ServiceProcess service({"--jobs", "2", "--queue", "8"});
    ASSERT_TRUE(service.Started());
    std::vector<Outcome> outcomes(kClients);
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.emplace_back([&, i] {
            StreamClient client(service.Port());
            client.Send(SpeechRequestHead(ChineseText(2000)));
            if (!client.Read(kDeadline) || client.Arrivals().empty()) return;
            Outcome& outcome = outcomes[i];
            outcome.seconds = std::chrono::duration<double>(client.Arrivals().back().at - client.SentAt()).count();
            outcome.busy = client.Received().starts_with("HTTP/1.1 503");
            // The busy page has no address, so a turned-away client leaves here with whole still
            // false.
            const std::string address = CutAddress(ChunkedBody(client.Received()));
            if (address.empty()) return;
            const HttpAnswer audio = HttpFetch(service.Port(), address.substr(address.find("/audio/")));
            const auto frames = audio.status == 200 ? ReadMpegAudio(audio.body) : std::nullopt;
            outcome.whole = frames.has_value();
            if (frames) outcome.audioSeconds = frames->seconds;
        });
    }
    for (std::thread& client : clients) client.join();

    int whole = 0, busy = 0;
    double slowest = 0;
    for (int i = 0; i < kClients; ++i) {
        const Outcome& outcome = outcomes[i];
        EXPECT_TRUE(outcome.whole != outcome.busy) << "client " << i << " got neither audio nor a busy page in time";
        if (outcome.busy) {
            EXPECT_LT(outcome.seconds, TimeLimit(2.0)) << "client " << i << " waited to be turned away";
        }
        if (outcome.whole) {
            // Two thousand characters should give more than 300 seconds of speech; less means a
            // cut-short file.
            EXPECT_GT(outcome.audioSeconds, 300) << "client " << i << " got short audio";
        }
        whole += outcome.whole;
        busy += outcome.busy;
        slowest = std::max(slowest, outcome.seconds);
    }
    // Read after every client has finished, so it covers the whole burst.
    const long peakKib = PeakRssKib(service.Pid());
    std::printf("16 clients: %d whole MP3s, %d turned away, slowest answer %.1f s, peak RSS %ld KiB\n", whole, busy,
                slowest, peakKib);
    EXPECT_GE(whole, 10) << "two running and eight waiting are taken";
    EXPECT_EQ(whole + busy, kClients);
    EXPECT_LT(peakKib, MemoryLimitKib(96 * 1024));

    // Only finished MP3s may remain, one for each whole answer, with no partial file left behind.
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(service.AudioFolder())) {
        const std::string name = entry.path().filename().string();
        if (name == "cache" || name.ends_with(".lrc") || name.ends_with(".srt")) continue;  // beside the audio
        EXPECT_TRUE(name.ends_with(".mp3")) << entry.path();
        ++files;
    }
    EXPECT_EQ(files, static_cast<size_t>(whole));
    // After the burst, SIGTERM must still end the service with exit status 0.
    const int status = service.StopWith(SIGTERM);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
