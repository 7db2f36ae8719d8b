// Long texts against the real service: the answer starts at once and keeps flowing while the audio
// is made, the audio is whole, and whatever ends a job early leaves nothing behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "HttpFetch.h"
#include "Mp3Check.h"
#include "jobs/Mp3Encoder.h"
#include "pinyin/PinyinReader.h"
#include "SanitizerAllowance.h"
#include "ServiceProcess.h"
#include "StreamClient.h"
#include "jobs/Synthesizer.h"
#include "jobs/TextPieces.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kLeft = "Products/MediaPlayer/' src='";
const std::string kRight = "' width='0' height='0' autostart";

double Seconds(StreamClient::Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Audio and partial files (the sentence times beside the audio and the cache's folder not counted).
size_t FilesIn(const fs::path& folder, std::string_view suffix = "") {
    size_t count = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().string();
        count += (name.ends_with(".mp3") || name.ends_with(".mp3.part")) && name.ends_with(suffix);
    }
    return count;
}

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds time) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// The audio the page points to, fetched as the client does (by its path on this port).
std::string Download(int port, const std::string& address) {
    const size_t path = address.find("/audio/");
    if (path == std::string::npos) return "";
    const HttpAnswer result = HttpFetch(port, address.substr(path));
    return result.status == 200 ? result.body : "";
}

// A request sent and its answer read to the end.
std::unique_ptr<StreamClient> Ask(int port, const std::string& text, std::chrono::milliseconds time) {
    auto client = std::make_unique<StreamClient>(port);
    EXPECT_TRUE(client->Send(SpeechRequestHead(text)));
    EXPECT_TRUE(client->Read(time)) << "no whole answer in time";
    return client;
}

TEST(LongText, TwentyThousandCharactersBecomeOneWholeMp3OfTheSpeechLengthInBoundedMemory) {
    ServiceProcess service;  // the default limit is 20,000 characters
    ASSERT_TRUE(service.Started());
    const std::string text = ChineseText(20000);
    const auto answer = Ask(service.Port(), text, 240s);
    ASSERT_TRUE(answer->Received().starts_with("HTTP/1.1 200")) << answer->Received().substr(0, 300);
    const std::string page = ChunkedBody(answer->Received());
    ASSERT_TRUE(page.ends_with("</body></html>\n")) << "the page is not whole";
    const std::string address = CutAddress(page);
    ASSERT_FALSE(address.empty()) << page.substr(page.size() - std::min<size_t>(page.size(), 500));
    const long peakKib = PeakRssKib(service.Pid());
    std::printf("20000 characters: first byte after %.3f s, page over after %.1f s, peak RSS %ld KiB\n",
                Seconds(answer->Arrivals().front().at - answer->SentAt()),
                Seconds(answer->Arrivals().back().at - answer->SentAt()), peakKib);
    EXPECT_GT(peakKib, 0);
    EXPECT_LT(peakKib, MemoryLimitKib(96 * 1024));
    EXPECT_EQ(FilesIn(service.AudioFolder()), 1u) << "one .mp3 and no .part";

    const std::string mp3 = Download(service.Port(), address);
    ASSERT_TRUE(ReadMpegAudio(mp3)) << "not frames from end to end";
    const auto decoded = DecodedSamples(mp3);

    // The same text spoken and encoded in one stream here.
    std::string error;
    const auto engine = Synthesizer::Open(error);
    ASSERT_TRUE(engine) << error;
    const auto reader = PinyinReader::Load(PinyinReader::DefaultTablePath(), error);
    ASSERT_TRUE(reader) << error;
    engine->UseFrontEnd(reader.get());  // the service reads every text through it too
    const auto pcm = engine->Speak(text, "cmn-latn-pinyin", 175);
    ASSERT_TRUE(pcm);
    const auto single = EncodeMp3(*pcm);
    ASSERT_TRUE(single);
    // With the pause the pieces add on purpose after each one that ends a sentence (PauseAfter):
    // beyond it, the joins must keep the length of the text spoken whole.
    long pauseMs = 0;
    const auto pieces = CutIntoPieces(text);
    for (size_t i = 0; i + 1 < pieces.size(); ++i) pauseMs += PauseAfter(pieces[i].units.back().text).count();
    const long reference = DecodedSamples(*single) + pcm->sampleRate * pauseMs / 1000;
    std::printf("decoded samples: pieces %ld, one stream with the pauses of %zu pieces %ld (%+.3f %%)\n", decoded,
                pieces.size(), reference, 100.0 * (static_cast<double>(decoded) / static_cast<double>(reference) - 1));
    EXPECT_NEAR(static_cast<double>(decoded) / static_cast<double>(reference), 1.0, 0.02);
}

TEST(LongText, HeadersAndFillerFlowWhileTheTextWaitsForItsTurnAndIsMade) {
    // Without the cache: the two texts are the same, and the second would be made at once from the
    // pieces kept from the first.
    ServiceProcess service({"--jobs", "1", "--cache-mib", "0"});
    ASSERT_TRUE(service.Started());
    // The first text holds the only place, so the second waits before a piece of it is spoken; its
    // answer must begin and flow all the same.
    StreamClient first(service.Port());
    ASSERT_TRUE(first.Send(SpeechRequestHead(ChineseText(3000))));
    first.Read(5s, "<body>");
    StreamClient second(service.Port());
    ASSERT_TRUE(second.Send(SpeechRequestHead(ChineseText(3000))));
    ASSERT_TRUE(second.Read(120s));
    ASSERT_TRUE(first.Read(120s));
    ASSERT_FALSE(second.Arrivals().empty());
    ASSERT_FALSE(first.Arrivals().empty());

    const auto& arrivals = second.Arrivals();
    const double firstByte = Seconds(arrivals.front().at - second.SentAt());
    const double firstDone = Seconds(first.Arrivals().back().at - second.SentAt());
    EXPECT_LT(firstByte, 1.0);
    EXPECT_LT(firstByte, firstDone) << "the headers waited for the text before";
    EXPECT_TRUE(second.Received().starts_with("HTTP/1.1 200")) << second.Received().substr(0, 300);

    // Filler: at least 2048 bytes every 100 ms is the goal; a loaded machine may delay a piece, so
    // the check is half that rate and no silence of half a second.
    double longestGap = 0;
    for (size_t i = 1; i < arrivals.size(); ++i)
        longestGap = std::max(longestGap, Seconds(arrivals[i].at - arrivals[i - 1].at));
    const double span = Seconds(arrivals.back().at - arrivals.front().at);
    std::printf(
        "waiting text: first byte after %.3f s, %zu bytes in %.1f s (%.0f bytes per 100 ms), longest gap %.3f s\n",
        firstByte, second.Received().size(), span, second.Received().size() / span / 10, longestGap);
    EXPECT_GT(span, 1.0) << "the answer should have taken as long as both texts";
    EXPECT_LT(longestGap, 0.5);
    EXPECT_GT(static_cast<double>(second.Received().size()), 2048 * span / 0.1 / 2);

    // The filler holds no marker, so the address is the one in the player element, and it is a
    // valid comment (no "--" inside).
    const std::string page = ChunkedBody(second.Received());
    const size_t player = page.find("<embed");
    ASSERT_NE(player, std::string::npos);
    const std::string filler = page.substr(0, player);
    EXPECT_EQ(filler.find(kLeft), std::string::npos);
    EXPECT_EQ(filler.find(kRight), std::string::npos);
    EXPECT_EQ(filler.find("Products/MediaPlayer"), std::string::npos);
    for (size_t open = filler.find("<!--"); open != std::string::npos; open = filler.find("<!--", open + 4)) {
        const size_t close = filler.find("-->", open + 4);
        ASSERT_NE(close, std::string::npos);
        EXPECT_EQ(filler.substr(open + 4, close - open - 4).find("--"), std::string::npos);
    }
    EXPECT_TRUE(ReadMpegAudio(Download(service.Port(), CutAddress(page))));
}

TEST(LongText, TextsPastTheLimitGetAPageThatSaysIt) {
    ServiceProcess service({"--max-chars", "100000"});
    ASSERT_TRUE(service.Started());
    // 100,001 characters: almost a megabyte of request line, and as much again as the Referer.
    StreamClient over(service.Port());
    ASSERT_TRUE(over.Send(SpeechRequestHead(ChineseText(100001))));
    ASSERT_TRUE(over.Read(30s));
    EXPECT_TRUE(over.Received().starts_with("HTTP/1.1 400")) << over.Received().substr(0, 300);
    EXPECT_NE(over.Received().find("has 100001 characters; at most 100000 are allowed"), std::string::npos);
    EXPECT_EQ(CutAddress(over.Received()), "");

    // 100,000 are taken: the answer begins (and the client leaves, which ends the job).
    StreamClient most(service.Port());
    ASSERT_TRUE(most.Send(SpeechRequestHead(ChineseText(100000))));
    most.Read(30s, "<body>");
    EXPECT_TRUE(most.Received().starts_with("HTTP/1.1 200")) << most.Received().substr(0, 300);
    most.HangUp();

    // A request line longer than any text allowed, and too many header lines.
    struct Case {
        std::string head;
        std::string status;
        std::string says;
    };
    const Case cases[] = {
        {"GET /bin/makeColorPlusGuest.jsp?ment=" + std::string(1300000, 'a') + " HTTP/1.1\r\nHost: a\r\n\r\n",
         "HTTP/1.1 414", "at most 100000 characters"},
        {"GET / HTTP/1.1\r\nReferer: " + std::string(1300000, 'a') + "\r\nHost: a\r\n\r\n", "HTTP/1.1 431",
         "at most 100000 characters"},
        {"GET / HTTP/1.1\r\n" +
             [] {
                 std::string lines;
                 for (int i = 0; i < 200; ++i) lines += "X-Line-" + std::to_string(i) + ": x\r\n";
                 return lines;
             }() +
             "\r\n",
         "HTTP/1.1 431", "too many header lines"},
    };
    for (const Case& c : cases) {
        StreamClient client(service.Port());
        client.Send(c.head);
        client.Read(10s);
        EXPECT_TRUE(client.Received().starts_with(c.status)) << client.Received().substr(0, 200);
        EXPECT_NE(client.Received().find(c.says), std::string::npos) << client.Received().substr(0, 400);
    }
    EXPECT_TRUE(WaitFor([&] { return FilesIn(service.AudioFolder()) == 0; }, 5s));
}

TEST(LongText, AFailureAfterTheAnswerBeganEndsThePageWithoutThePlayer) {
    ServiceProcess service;
    ASSERT_TRUE(service.Started());
    // The folder goes after the service has started, and just after it found itself ready (which it
    // then believes for two seconds): the audio cannot be stored, which is only found out once the
    // answer has begun.
    ASSERT_NE(ExchangeRaw(service.Port(), "GET /readyz HTTP/1.1\r\nHost: a\r\n\r\n").find("\r\n\r\nready\n"),
              std::string::npos);
    fs::remove_all(service.AudioFolder());
    const auto answer = Ask(service.Port(), ChineseText(500), 60s);
    EXPECT_TRUE(answer->Received().starts_with("HTTP/1.1 200")) << answer->Received().substr(0, 200);
    const std::string page = ChunkedBody(answer->Received());
    EXPECT_TRUE(page.ends_with("<p>The audio could not be stored.</p>\n</body></html>\n"))
        << page.substr(page.size() - std::min<size_t>(page.size(), 300));
    EXPECT_EQ(page.find("Products/MediaPlayer"), std::string::npos);
    EXPECT_EQ(CutAddress(page), "");
    EXPECT_FALSE(fs::exists(service.AudioFolder())) << "nothing was made in its place";
}

TEST(LongText, AClientThatHangsUpEndsItsJobAndLeavesNoFile) {
    ServiceProcess service({"--jobs", "1", "--queue", "0"});
    ASSERT_TRUE(service.Started());
    {
        StreamClient leaving(service.Port());
        ASSERT_TRUE(leaving.Send(SpeechRequestHead(ChineseText(10000))));
        ASSERT_TRUE(WaitFor([&] { return FilesIn(service.AudioFolder(), ".part") == 1; }, 10s))
            << "the job did not start";
        leaving.Read(300ms);
        leaving.HangUp();
        const auto left = std::chrono::steady_clock::now();
        EXPECT_TRUE(WaitFor([&] { return FilesIn(service.AudioFolder()) == 0; }, 3s)) << "the job went on";
        std::printf("the job ended %.3f s after the client left\n", Seconds(std::chrono::steady_clock::now() - left));
    }
    // Its place is free again: the only one there is.
    const auto next = Ask(service.Port(), ChineseText(100), 60s);
    const std::string page = ChunkedBody(next->Received());
    EXPECT_TRUE(ReadMpegAudio(Download(service.Port(), CutAddress(page)))) << next->Received().substr(0, 300);
}

TEST(LongText, AFullQueueTurnsARequestAwayAtOnce) {
    ServiceProcess service({"--jobs", "1", "--queue", "1"});
    ASSERT_TRUE(service.Started());
    StreamClient running(service.Port()), waiting(service.Port());
    ASSERT_TRUE(running.Send(SpeechRequestHead(ChineseText(10000))));
    running.Read(10s, "<body>");
    ASSERT_TRUE(waiting.Send(SpeechRequestHead(ChineseText(10000))));
    waiting.Read(10s, "<body>");

    StreamClient turnedAway(service.Port());
    ASSERT_TRUE(turnedAway.Send(SpeechRequestHead("你好")));
    ASSERT_TRUE(turnedAway.Read(10s));
    const double took = Seconds(turnedAway.Arrivals().back().at - turnedAway.SentAt());
    std::printf("turned away after %.3f s\n", took);
    EXPECT_LT(took, 2.0);
    EXPECT_TRUE(turnedAway.Received().starts_with("HTTP/1.1 503")) << turnedAway.Received().substr(0, 300);
    EXPECT_NE(turnedAway.Received().find("Retry-After: 5"), std::string::npos);
    EXPECT_NE(turnedAway.Received().find("The service is busy"), std::string::npos);
    EXPECT_EQ(CutAddress(turnedAway.Received()), "");
    EXPECT_EQ(FilesIn(service.AudioFolder()), 1u) << "only the running text's part";
}

TEST(LongText, SigtermDuringJobsStopsAtOnceAndLeavesNoPart) {
    ServiceProcess service({"--jobs", "2", "--queue", "2"});
    ASSERT_TRUE(service.Started());
    std::vector<std::unique_ptr<StreamClient>> clients;
    for (int i = 0; i < 3; ++i) {
        clients.push_back(std::make_unique<StreamClient>(service.Port()));
        ASSERT_TRUE(clients.back()->Send(SpeechRequestHead(ChineseText(10000))));
    }
    ASSERT_TRUE(WaitFor([&] { return FilesIn(service.AudioFolder(), ".part") == 2; }, 10s));
    const auto signalled = std::chrono::steady_clock::now();
    const int status = service.StopWith(SIGTERM);
    const double took = Seconds(std::chrono::steady_clock::now() - signalled);
    std::printf("stopped %.3f s after SIGTERM\n", took);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_LT(took, TimeLimit(2.0));
    EXPECT_EQ(FilesIn(service.AudioFolder()), 0u);
    for (const auto& client : clients) {
        EXPECT_TRUE(client->Read(5s));
        EXPECT_TRUE(client->Received().starts_with("HTTP/1.1 200"));
        EXPECT_EQ(CutAddress(client->Received()), "") << "an answer cut short must not name audio";
    }
}

TEST(LongText, FortySlowHeadsLeaveANormalRequestAnsweredAtOnce) {
    ServiceProcess service;
    ASSERT_TRUE(service.Started());
    // Each sends its request line, then a header line every 2 s, and never ends its head.
    std::vector<std::unique_ptr<StreamClient>> slow;
    for (int i = 0; i < 40; ++i) {
        slow.push_back(std::make_unique<StreamClient>(service.Port()));
        ASSERT_TRUE(slow.back()->Send("GET /bin/makeColorPlusGuest.jsp?sex=201&speed=0&ment=a HTTP/1.1\r\n"));
    }
    const auto connected = std::chrono::steady_clock::now();
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        for (int line = 0; !done; ++line) {
            for (auto& client : slow) client->Send("X-Slow-" + std::to_string(line) + ": 1\r\n");
            for (int i = 0; i < 20 && !done; ++i) std::this_thread::sleep_for(100ms);
        }
    });
    std::this_thread::sleep_for(2500ms);
    const auto normal = Ask(service.Port(), "你好，世界。", 15s);
    const double took = Seconds(normal->Arrivals().back().at - normal->SentAt());
    std::printf("with 40 slow heads, a normal request was answered in %.3f s\n", took);
    EXPECT_LT(took, 2.0);
    EXPECT_FALSE(CutAddress(ChunkedBody(normal->Received())).empty()) << normal->Received().substr(0, 300);

    // The slow heads run out of time: each gets a 408 and is closed, about 10 s after it began.
    for (auto& client : slow) {
        EXPECT_TRUE(client->Read(20s));
        EXPECT_TRUE(client->Received().starts_with("HTTP/1.1 408")) << client->Received().substr(0, 100);
    }
    const double cut = Seconds(std::chrono::steady_clock::now() - connected);
    std::printf("the slow heads were cut after %.1f s\n", cut);
    EXPECT_LT(cut, 16.0);
    done = true;
    trickle.join();
}

}  // namespace
