#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackClient.h"
#include "Mp3Check.h"
#include "NginxFront.h"
#include "ServiceProcess.h"
#include "StreamClient.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Refusals come before any work: far below a text's synthesis even on a loaded machine.
constexpr auto kAtOnce = 2000ms;

fs::path NewRoot() {
    const fs::path root = fs::temp_directory_path() /
                          ("speechd-limits-" + std::to_string(getpid()) + "-" + std::to_string(std::random_device{}()));
    fs::create_directories(root / "audio");
    return root;
}

// The audio behind the page's address, fetched through the front door.
bool WholeAudioBehind(int port, const std::string& page) {
    const std::string address = CutAddress(page);
    const size_t path = address.find("/audio/");
    if (path == std::string::npos) return false;
    const Exchanged audio = Exchange(port, GetRequest(address.substr(path)));
    return audio.status == 200 && ReadMpegAudio(audio.body).has_value();
}

TEST(FrontLimits, AClientOverItsShareIsRefusedAtOnceWhileAnotherIsServed) {
    const fs::path root = NewRoot();
    {
        const std::vector<std::string> flags{"--per-client", "1", "--trusted-front", "127.0.0.1", "--jobs", "2"};
        ServiceProcess first(flags, root / "audio"), second(flags, root / "audio");
        NginxFront nginx({first.Port(), second.Port()}, root);
        ASSERT_TRUE(first.Started() && second.Started() && nginx.Started()) << nginx.ErrorLog();

        // One greedy client (127.0.0.2) asks for six long texts at once.
        std::vector<std::unique_ptr<HeldRequest>> greedy;
        std::vector<std::chrono::milliseconds> took;
        for (int i = 0; i < 6; ++i) {
            const auto start = std::chrono::steady_clock::now();
            greedy.push_back(std::make_unique<HeldRequest>(nginx.Port(), SpeechGet(ChineseText(1500)), "127.0.0.2"));
            took.push_back(
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start));
        }
        int served = 0, refused = 0;
        for (size_t i = 0; i < greedy.size(); ++i) {
            const std::string& status = greedy[i]->StatusLine();
            if (status == "HTTP/1.1 200 OK") {
                ++served;
            } else {
                // 429 from nginx over its connections, or 503 from every instance over its share.
                EXPECT_TRUE(status == "HTTP/1.1 429 Too Many Requests" || status == "HTTP/1.1 503 Service Unavailable")
                    << status;
                EXPECT_LT(took[i], kAtOnce) << status;
                ++refused;
            }
        }
        EXPECT_EQ(served, 2);  // one on each instance
        EXPECT_EQ(refused, 4);

        // Meanwhile another client (127.0.0.3) is served.
        const Exchanged other = Exchange(nginx.Port(), SpeechGet("你好，世界。"), "127.0.0.3");
        EXPECT_EQ(other.status, 200);
        EXPECT_TRUE(WholeAudioBehind(nginx.Port(), other.body)) << other.body.substr(other.body.size() - 300);
    }
    fs::remove_all(root);
}

TEST(FrontLimits, AnInstanceThatCannotSpeakIsPassedOverAndItsHealthStaysInside) {
    const fs::path root = NewRoot();
    {
        // The middle instance reaches the shared folder through a link the test takes away: as root,
        // no mode bits would keep it out.
        fs::create_directory_symlink(root / "audio", root / "link");
        ServiceProcess first({}, root / "audio"), broken({}, root / "link"), third({}, root / "audio");
        NginxFront nginx({first.Port(), broken.Port(), third.Port()}, root);
        ASSERT_TRUE(first.Started() && broken.Started() && third.Started() && nginx.Started()) << nginx.ErrorLog();
        fs::remove(root / "link");
        std::ofstream(root / "link") << "not a folder";
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (Exchange(broken.Port(), GetRequest("/readyz")).status != 503 &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(100ms);
        ASSERT_EQ(Exchange(broken.Port(), GetRequest("/readyz")).status, 503);
        EXPECT_EQ(Exchange(first.Port(), GetRequest("/readyz")).status, 200);

        for (int i = 0; i < 9; ++i) {
            const Exchanged answer = Exchange(nginx.Port(), SpeechGet("第" + std::to_string(i) + "句话。"));
            EXPECT_EQ(answer.status, 200) << i;
            EXPECT_TRUE(WholeAudioBehind(nginx.Port(), answer.body)) << i;
        }
        const std::string brokenAddress = "127.0.0.1:" + std::to_string(broken.Port());
        int passedOver = 0;
        for (const auto& entry : nginx.AccessLog()) passedOver += entry.upstreams.starts_with(brokenAddress + ", ");
        EXPECT_GE(passedOver, 1) << "nginx never tried the instance that cannot speak";

        // Health and metrics are not passed on: through the front every instance would take nginx
        // for a local tool.
        for (const char* path : {"/healthz", "/readyz", "/metrics"})
            EXPECT_EQ(Exchange(nginx.Port(), GetRequest(path)).status, 404) << path;
    }
    fs::remove_all(root);
}

}  // namespace
