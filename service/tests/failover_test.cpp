// Several instances sharing one audio folder behind nginx, configured as deployed: answers stream
// through, busy or gone instances are passed over before an answer begins, and killing an instance
// loses only the answers it had begun, never a file.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "HttpFetch.h"
#include "Mp3Check.h"
#include "NginxFront.h"
#include "ServiceProcess.h"
#include "StreamClient.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Instances sharing root/audio, and nginx before them.
struct Front {
    Front(size_t count, const std::vector<std::string>& flags) {
        root = fs::temp_directory_path() /
               ("speechd-front-" + std::to_string(getpid()) + "-" + std::to_string(std::random_device{}()));
        fs::create_directories(root / "audio");
        std::vector<int> ports;
        for (size_t i = 0; i < count; ++i) {
            instances.push_back(std::make_unique<ServiceProcess>(flags, root / "audio"));
            ports.push_back(instances.back()->Port());
        }
        nginx = std::make_unique<NginxFront>(ports, root);
    }
    ~Front() {
        nginx.reset();
        instances.clear();
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
    bool Started() const {
        for (const auto& instance : instances) {
            if (!instance->Started()) return false;
        }
        return nginx->Started();
    }
    std::string Host() const { return "127.0.0.1:" + std::to_string(nginx->Port()); }

    fs::path root;
    std::vector<std::unique_ptr<ServiceProcess>> instances;
    std::unique_ptr<NginxFront> nginx;
};

// Named in nginx's log; and nginx would keep the connection open after the answer without the close.
std::string HeadFor(const std::string& text, const std::string& host, int client) {
    std::string head = SpeechRequestHead(text, host);
    head.insert(head.size() - 2, "X-Test-Client: " + std::to_string(client) + "\r\nConnection: close\r\n");
    return head;
}

int StatusOf(const std::string& raw) { return raw.starts_with("HTTP/1.1 ") ? std::atoi(raw.c_str() + 9) : 0; }

struct Answer {
    int status = 0;
    std::string raw;
    std::string address;  // from the page's player element; "" without one
    std::vector<StreamClient::Arrival> arrivals;
    StreamClient::Clock::time_point sentAt;
    bool closed = false;
};

Answer Ask(int port, const std::string& head, std::chrono::milliseconds limit) {
    StreamClient client(port);
    Answer answer;
    client.Send(head);
    answer.closed = client.Read(limit);
    answer.raw = client.Received();
    answer.status = StatusOf(answer.raw);
    answer.address = CutAddress(ChunkedBody(answer.raw));
    answer.arrivals = client.Arrivals();
    answer.sentAt = client.SentAt();
    return answer;
}

struct Download {
    int status = 0;
    std::string contentType;
    bool wholeMp3 = false;
};

Download Fetch(int port, const std::string& host, const std::string& target) {
    const HttpAnswer got = HttpFetch(port, target, {{"Host", host}});
    return {got.status, got.Header("Content-Type"), got.status == 200 && ReadMpegAudio(got.body)};
}

// The audio the address names, fetched from where it says: the front door.
Download FetchAddress(int port, const std::string& host, const std::string& address) {
    const std::string prefix = "http://" + host;
    if (!address.starts_with(prefix + "/audio/")) return {};
    return Fetch(port, host, address.substr(prefix.size()));
}

// The .mp3.part files the process has open, by name.
std::set<std::string> OpenParts(pid_t pid) {
    std::set<std::string> parts;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code error;
    for (fs::directory_iterator it(fds, error), end; !error && it != end; it.increment(error)) {
        std::error_code linkError;
        const fs::path target = fs::read_symlink(it->path(), linkError);
        if (!linkError && target.string().ends_with(".mp3.part")) parts.insert(target.filename().string());
    }
    return parts;
}

std::set<std::string> PartsIn(const fs::path& folder) {
    std::set<std::string> parts;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().string().ends_with(".mp3.part")) parts.insert(entry.path().filename().string());
    }
    return parts;
}

// The last instance nginx gave the client's request to.
std::map<int, std::string> LastUpstreamByClient(const NginxFront& nginx) {
    std::map<int, std::string> last;
    for (const auto& entry : nginx.AccessLog()) {
        if (entry.client == "-") continue;
        const size_t comma = entry.upstreams.rfind(", ");
        last[std::atoi(entry.client.c_str())] =
            comma == std::string::npos ? entry.upstreams : entry.upstreams.substr(comma + 2);
    }
    return last;
}

TEST(Front, StreamsThePageAndServesItsAudioUnderTheFrontDoorsName) {
    Front front(2, {"--public-port", "80"});
    ASSERT_TRUE(front.Started()) << front.nginx->ErrorLog();
    const int port = front.nginx->Port();
    // Compressed, the filler would shrink to nearly nothing and stay in nginx's buffers.
    std::string head = HeadFor(ChineseText(1500), front.Host(), 1);
    head.insert(head.size() - 2, "Accept-Encoding: gzip\r\n");
    const Answer answer = Ask(port, head, 60s);
    ASSERT_EQ(answer.status, 200) << answer.raw.substr(0, 300);
    // Filler goes out every 80 ms, and must reach the client so, not in lumps or all at the end.
    ASSERT_GE(answer.arrivals.size(), 2u);
    double widestGap = 0;
    for (size_t i = 1; i < answer.arrivals.size(); ++i) {
        widestGap = std::max(widestGap,
                             std::chrono::duration<double>(answer.arrivals[i].at - answer.arrivals[i - 1].at).count());
    }
    const double took = std::chrono::duration<double>(answer.arrivals.back().at - answer.sentAt).count();
    EXPECT_GT(took, 0.5) << "too short a text to see the stream";
    EXPECT_LT(widestGap, 0.4) << answer.arrivals.size() << " arrivals in " << took << " s";

    // The Host reached the instance unchanged: the address names nginx, which serves the file.
    ASSERT_TRUE(answer.address.starts_with("http://" + front.Host() + "/audio/")) << answer.address;
    const Download audio = FetchAddress(port, front.Host(), answer.address);
    EXPECT_EQ(audio.status, 200);
    EXPECT_EQ(audio.contentType, "audio/mpeg");
    EXPECT_TRUE(audio.wholeMp3);
    // As the program sends it to a front door on port 80: no port in the Host, none in the address.
    const std::string name = "tts.morvast.example";
    const Answer named = Ask(port, HeadFor("你好，世界。", name, 2), 30s);
    ASSERT_TRUE(named.address.starts_with("http://" + name + "/audio/")) << named.address;
    EXPECT_TRUE(FetchAddress(port, name, named.address).wholeMp3);

    // A part is never served, by nginx or by an instance; other paths get the service's own pages.
    const std::string id(32, 'a');
    std::ofstream(front.root / "audio" / (id + ".mp3.part")) << "not yet whole";
    for (const std::string& target : {"/audio/" + id + ".mp3", "/audio/" + id + ".mp3.part",
                                      std::string("/audio/../audio/x.mp3"), std::string("/nothing-here")}) {
        EXPECT_EQ(Fetch(port, front.Host(), target).status, 404) << target;
    }
}

TEST(Front, TheLongestRequestLineReachesAnInstance) {
    Front front(1, {});
    ASSERT_TRUE(front.Started()) << front.nginx->ErrorLog();
    // One character over the limit, each one 4 bytes of UTF-8 and so 12 bytes of request line: the
    // instance's own page names the limit, which it can only do if nginx let the line through.
    std::string text;
    for (int i = 0; i < 20001; ++i) text += "\xF0\x9F\x98\x80";
    const Answer answer = Ask(front.nginx->Port(), HeadFor(text, front.Host(), 1), 20s);
    EXPECT_EQ(answer.status, 400) << answer.raw.substr(0, 300);
    EXPECT_NE(answer.raw.find("at most 20000 are allowed"), std::string::npos) << answer.raw.substr(0, 600);
}

TEST(Front, ABusyOrGoneInstanceIsPassedOverBeforeTheAnswerBegins) {
    Front front(2, {"--jobs", "1", "--queue", "0"});
    ASSERT_TRUE(front.Started()) << front.nginx->ErrorLog();
    const int port = front.nginx->Port();
    // Keeps an instance's one place taken, asking it directly.
    const auto occupy = [&](size_t instance) {
        auto client = std::make_unique<StreamClient>(front.instances[instance]->Port());
        client->Send(SpeechRequestHead(ChineseText(6000), "127.0.0.1"));
        client->Read(5s, "\r\n\r\n");
        EXPECT_TRUE(client->Received().starts_with("HTTP/1.1 200")) << instance;
        return client;
    };
    auto first = occupy(0);
    for (int client = 1; client <= 4; ++client) {
        const Answer answer = Ask(port, HeadFor("你好，世界。", front.Host(), client), 30s);
        EXPECT_EQ(answer.status, 200) << client;
        EXPECT_TRUE(FetchAddress(port, front.Host(), answer.address).wholeMp3) << client;
    }
    int retried = 0;
    for (const auto& entry : front.nginx->AccessLog()) retried += entry.upstreamStatuses == "503, 200";
    EXPECT_GE(retried, 1) << "no request met the busy instance";

    // Both busy: the busy page reaches the client at once.
    auto second = occupy(1);
    const Answer busy = Ask(port, HeadFor("你好。", front.Host(), 5), 10s);
    EXPECT_EQ(busy.status, 503) << busy.raw.substr(0, 300);
    EXPECT_NE(busy.raw.find("Retry-After: 5"), std::string::npos);
    EXPECT_LT(std::chrono::duration<double>(busy.arrivals.back().at - busy.sentAt).count(), 2.0);
    first.reset();
    second.reset();

    // Both gone: a page that says so, not nginx's bare 502.
    for (auto& instance : front.instances) instance->StopWith(SIGTERM);
    const Answer gone = Ask(port, HeadFor("你好。", front.Host(), 6), 10s);
    EXPECT_EQ(gone.status, 503) << gone.raw.substr(0, 300);
    EXPECT_NE(gone.raw.find("unavailable"), std::string::npos);
    EXPECT_NE(gone.raw.find("Retry-After: 5"), std::string::npos);
}

TEST(Failover, AKilledInstanceLosesOnlyTheAnswersItHadBegunAndLeavesOnlyItsPartsForTheSweeper) {
    constexpr int kBefore = 20, kAfter = 10;
    constexpr auto kLimit = 120s;
    Front front(3, {"--jobs", "2", "--queue", "16"});
    ASSERT_TRUE(front.Started()) << front.nginx->ErrorLog();
    const int port = front.nginx->Port();
    ServiceProcess& victim = *front.instances[1];
    const std::string victimAddress = "127.0.0.1:" + std::to_string(victim.Port());

    std::vector<Answer> answers(kBefore + kAfter);
    std::vector<Download> downloads(kBefore + kAfter);
    const auto client = [&](int i) {
        answers[i] = Ask(port, HeadFor(ChineseText(500), front.Host(), i), kLimit);
        if (!answers[i].address.empty()) downloads[i] = FetchAddress(port, front.Host(), answers[i].address);
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < kBefore; ++i) threads.emplace_back(client, i);

    // Killed while it writes, once a first piece is in a part, so that its other clients are under
    // way too: stopped first, so that the parts it has open are exactly those it leaves.
    const fs::path folder = front.root / "audio";
    std::set<std::string> victimParts;
    const auto writing = [&] {
        for (const std::string& part : victimParts) {
            std::error_code error;
            if (fs::file_size(folder / part, error) > 0 && !error) return true;
        }
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (!writing() && std::chrono::steady_clock::now() < deadline) {
        kill(victim.Pid(), SIGCONT);
        std::this_thread::sleep_for(10ms);
        kill(victim.Pid(), SIGSTOP);
        victimParts = OpenParts(victim.Pid());
    }
    ASSERT_TRUE(writing()) << "the instance never wrote";
    const int killed = victim.StopWith(SIGKILL);
    ASSERT_TRUE(WIFSIGNALED(killed) && WTERMSIG(killed) == SIGKILL);

    for (int i = kBefore; i < kBefore + kAfter; ++i) threads.emplace_back(client, i);
    for (std::thread& thread : threads) thread.join();

    const auto upstreams = LastUpstreamByClient(*front.nginx);
    int whole = 0, cut = 0, onVictim = 0, wholeAfter = 0;
    for (int i = 0; i < kBefore + kAfter; ++i) {
        const Answer& answer = answers[i];
        const bool began = upstreams.count(i) && upstreams.at(i) == victimAddress;
        onVictim += began;
        if (!answer.address.empty()) {
            // An address always names a whole file, whoever made it.
            EXPECT_TRUE(downloads[i].wholeMp3) << "client " << i << ": " << answer.address;
            whole += downloads[i].wholeMp3;
            wholeAfter += i >= kBefore && downloads[i].wholeMp3;
        } else {
            EXPECT_EQ(answer.status, 200) << "client " << i << ": " << answer.raw.substr(0, 200);
            EXPECT_TRUE(began) << "client " << i << " lost an answer begun on a living instance";
            EXPECT_LT(i, kBefore) << "client " << i << " asked after the kill and got no audio";
            ++cut;
        }
    }
    EXPECT_GE(cut, 1) << "the killed instance had a job running";
    EXPECT_EQ(whole + cut, kBefore + kAfter);

    // The survivors stop cleanly; the only parts left are the killed instance's.
    for (size_t i = 0; i < front.instances.size(); ++i) {
        if (i == 1) continue;
        const int status = front.instances[i]->StopWith(SIGTERM);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "instance " << i;
    }
    EXPECT_EQ(PartsIn(folder), victimParts);

    // A later instance's sweeper removes them once past their age.
    const auto sweepStart = std::chrono::steady_clock::now();
    ServiceProcess sweeper({"--max-age-seconds", "2"}, folder);
    ASSERT_TRUE(sweeper.Started());
    while (!PartsIn(folder).empty() && std::chrono::steady_clock::now() < sweepStart + 15s) {
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_TRUE(PartsIn(folder).empty());
    const double sweptAfter = std::chrono::duration<double>(std::chrono::steady_clock::now() - sweepStart).count();

    std::printf(
        "failover (%s): %d clients, %d before and %d after the kill; %d answered by the killed instance; "
        "%d whole MP3s (%d of %d after the kill), %d pages without the player element; "
        "%zu parts left by the killed instance, swept %.1f s after a sweeper started\n",
        NginxVersion().c_str(), kBefore + kAfter, kBefore, kAfter, onVictim, whole, wholeAfter, kAfter, cut,
        victimParts.size(), sweptAfter);
}

}  // namespace
