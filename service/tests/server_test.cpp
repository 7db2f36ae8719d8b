/*
 * Starts the speech service as a child process for each test, asks it for speech the way the
 * client does, and checks the HTML page, the MP3 it links to and the error pages. Each test owns
 * its ServiceProcess, which the test's scope ends; tests read the port and audio folder from it.
 * SpeakAndDownload is the common path: SpeechTarget builds the query, Get fetches the page,
 * CutAddress takes the audio address out of it, and the audio is fetched by its path on the same
 * port. Raw exchanges through ExchangeRaw cover requests an HTTP library would not send.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "HttpFetch.h"
#include "Mp3Check.h"
#include "ServiceProcess.h"
#include "StreamClient.h"

namespace fs = std::filesystem;

namespace {

// CutAddress looks for the address between kLeft and kRight, so a change to either marker changes
// what every test here finds.
const std::string kPath = "/bin/makeColorPlusGuest.jsp";
const std::string kLeft = "Products/MediaPlayer/' src='";
const std::string kRight = "' width='0' height='0' autostart";

// sex=201 and speed=0 are the values the tests use as valid; 202 and 9 are refused in the error
// cases below. The text goes in ment, encoded by EncodeLikeClient.
std::string SpeechTarget(std::string_view text) { return kPath + "?sex=201&speed=0&ment=" + EncodeLikeClient(text); }

// As the client cuts it: between the first occurrences of the two markers; "" if either is missing.
std::string CutAddress(const std::string& page) {
    const size_t a = page.find(kLeft);
    const size_t b = page.find(kRight);
    // The last test refuses a right marker that starts before the left one ends. Example: kLeft is
    // 28 characters; with kLeft at 100 and kRight at 150 the result is substr(128, 22), while
    // kRight at 120 gives "".
    if (a == std::string::npos || b == std::string::npos || b < a + kLeft.size()) return "";
    return page.substr(a + kLeft.size(), b - a - kLeft.size());
}

struct Fetched {
    int status = 0;
    std::string contentType;
    std::string body;
};

// Only status, Content-Type and body are kept; the headers passed in let a test send its own Host.
Fetched Get(int port, const std::string& target, const HeaderList& headers = {}) {
    const HttpAnswer answer = HttpFetch(port, target, headers);
    return {answer.status, answer.Header("Content-Type"), answer.body};
}

// Asks for speech and downloads the audio the page points to; fails the test on the way if needed.
std::string SpeakAndDownload(int port, std::string_view text, std::string* address = nullptr) {
    const Fetched page = Get(port, SpeechTarget(text));
    // EXPECT rather than ASSERT: a failure is recorded and the helper goes on, so callers check
    // the returned body themselves.
    EXPECT_EQ(page.status, 200) << page.body;
    EXPECT_EQ(page.contentType, "text/html; charset=utf-8");
    const std::string cut = CutAddress(page.body);
    const std::string prefix = "http://127.0.0.1:" + std::to_string(port);
    EXPECT_TRUE(cut.starts_with(prefix + "/audio/")) << page.body;
    if (address) *address = cut;
    // An address on another host or port cannot be fetched through this port, so the empty string
    // tells the caller no audio was got.
    if (!cut.starts_with(prefix)) return "";
    // The path after the prefix is fetched from the same port the page came from.
    const Fetched audio = Get(port, cut.substr(prefix.size()));
    EXPECT_EQ(audio.status, 200);
    EXPECT_EQ(audio.contentType, "audio/mpeg");
    return audio.body;
}

TEST(Service, ChineseTextBecomesAWholeMp3AtTheAddressOfThePage) {
    ServiceProcess service;
    ASSERT_TRUE(service.Started());
    const std::string mp3 = SpeakAndDownload(service.Port(), "你好，世界");
    ASSERT_FALSE(mp3.empty());
    // The file must open with an ID3 version 2.3 header, before any audio frame.
    EXPECT_TRUE(mp3.starts_with("ID3\x03")) << "the text's tag comes first";
    const auto audio = ReadMpegAudio(mp3);
    ASSERT_TRUE(audio);
    EXPECT_GT(audio->seconds, 0.5);
    // More decoded samples than half the sample rate means over half a second decodes, so the file
    // is not cut short.
    EXPECT_GT(DecodedSamples(mp3), audio->sampleRate / 2);
}

TEST(Service, HanziAreSpokenAsTheirPinyin) {
    ServiceProcess service;
    ASSERT_TRUE(service.Started());
    const auto hanzi = ReadMpegAudio(SpeakAndDownload(service.Port(), "银行行长"));
    const auto pinyin = ReadMpegAudio(SpeakAndDownload(service.Port(), "yin2 hang2 hang2 zhang3"));
    ASSERT_TRUE(hanzi && pinyin);
    EXPECT_GT(pinyin->seconds, 0.5);
    // The hanzi and their pinyin spelling must give durations within 5% of each other: with pinyin
    // at 2.00 s, the hanzi must take 1.90 to 2.10 s.
    EXPECT_NEAR(hanzi->seconds / pinyin->seconds, 1.0, 0.05);
}

TEST(Service, AddressUsesTheHostTheClientAskedFor) {
    ServiceProcess service;
    ASSERT_TRUE(service.Started());
    const std::string port = std::to_string(service.Port());
    // Through the mapped name on port 80 the client sends just the name; the port must be added
    // back, as this service is not on 80.
    const Fetched page = Get(service.Port(), SpeechTarget("好"), {{"Host", "tts.morvast.example"}});
    EXPECT_TRUE(CutAddress(page.body).starts_with("http://tts.morvast.example:" + port + "/audio/")) << page.body;
    // With the port already in Host, the address must carry it once, the same as when it was added
    // back.
    const Fetched named = Get(service.Port(), SpeechTarget("好"), {{"Host", "tts.morvast.example:" + port}});
    EXPECT_TRUE(CutAddress(named.body).starts_with("http://tts.morvast.example:" + port + "/audio/")) << named.body;
}

TEST(Service, BadRequestsGetAClearErrorPageAndTheServiceLivesOn) {
    // A limit of 20 characters lets the 21-character case below cross it.
    ServiceProcess service({"--max-chars", "20"});
    ASSERT_TRUE(service.Started());
    const std::string q = kPath + "?";
    struct Case {
        std::string target;
        int status;
        std::string says;
    };
    // Each case must get its status and an HTML page containing the given phrase. &#39; is the
    // HTML escape of an apostrophe, so quoted parameter names appear escaped on the page. A path
    // with encoded slashes under /audio/ gets the plain 404, not the expired-audio one.
    const Case cases[] = {
        {q + "sex=201&speed=0&ment=%E4%BD", 400, "not valid UTF-8"},
        {q + "sex=201&speed=0&ment=%E4%BD%A", 400, "not properly percent-encoded"},
        {q + "sex=201&speed=0&ment=%ZZ", 400, "not properly percent-encoded"},
        {q + "sex=201&speed=0&ment=" + EncodeLikeClient(std::string(21, 'a')), 400, "at most 20"},
        {q + "sex=202&speed=0&ment=a", 400, "Unknown value of &#39;sex&#39;"},
        {q + "sex=201&speed=9&ment=a", 400, "Unknown value of &#39;speed&#39;"},
        {q + "sex=201&speed=0&ment=", 400, "empty"},
        {q + "sex=201&speed=0&ment=%20%E3%80%80", 400, "empty"},
        {q + "sex=201&speed=0", 400, "Missing parameter &#39;ment&#39;"},
        {kPath, 400, "Missing parameter &#39;sex&#39;"},
        {"/nothing-here", 404, "nothing at this address"},
        {"/bin/other.jsp?sex=201&speed=0&ment=a", 404, "nothing at this address"},
        {"/audio/0123456789abcdef0123456789abcdef.mp3", 404, "does not exist or has expired"},
        {"/audio/..%2F..%2Fetc%2Fpasswd", 404, "nothing at this address"},
    };
    for (const Case& c : cases) {
        const Fetched answer = Get(service.Port(), c.target);
        EXPECT_EQ(answer.status, c.status) << c.target;
        EXPECT_EQ(answer.contentType, "text/html; charset=utf-8") << c.target;
        EXPECT_NE(answer.body.find(c.says), std::string::npos) << c.target << "\n" << answer.body;
        // No error page may hold text between the two markers, so CutAddress finds no address in
        // it.
        EXPECT_EQ(CutAddress(answer.body), "") << c.target;
    }

    // What a library client would not send.
    const std::string good = SpeechTarget("好");
    // An HTTP/1.0 request without Host is refused with 400, since the audio address is built from
    // Host.
    const std::string noHost = ExchangeRaw(service.Port(), "GET " + good + " HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(noHost.starts_with("HTTP/1.1 400")) << noHost;
    EXPECT_NE(noHost.find("no usable Host header"), std::string::npos);
    const std::string badHost = ExchangeRaw(service.Port(), "GET " + good +
                                                                " HTTP/1.1\r\nHost: x'><script>\r\n"
                                                                "Connection: close\r\n\r\n");
    EXPECT_TRUE(badHost.starts_with("HTTP/1.1 400")) << badHost;
    // A Host holding markup is refused, and the markup must not be echoed back into the answer.
    EXPECT_EQ(badHost.find("<script>"), std::string::npos);
    const std::string post = ExchangeRaw(service.Port(), "POST " + good +
                                                             " HTTP/1.1\r\nHost: a\r\n"
                                                             "Content-Length: 0\r\n\r\n");
    // A POST to the speech path gets 405 even with an empty body.
    EXPECT_TRUE(post.starts_with("HTTP/1.1 405")) << post;
    EXPECT_NE(post.find("only answers GET"), std::string::npos);
    const std::string garbage = ExchangeRaw(service.Port(), "\x01\x02 nonsense\r\n\r\n");
    EXPECT_TRUE(garbage.starts_with("HTTP/1.1 400")) << garbage;
    // A target over 9000 bytes long gets 414; only the first 200 bytes of the answer are printed
    // on failure.
    const std::string tooLong = ExchangeRaw(
        service.Port(), "GET " + good + std::string(9000, 'a') + " HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
    EXPECT_TRUE(tooLong.starts_with("HTTP/1.1 414")) << tooLong.substr(0, 200);

    // After all these errors the same process must still speak, then end through a normal exit on
    // SIGTERM.
    EXPECT_TRUE(ReadMpegAudio(SpeakAndDownload(service.Port(), "还在")));
    EXPECT_TRUE(WIFEXITED(service.StopWith(SIGTERM)));
}

TEST(Service, TwentyParallelRequestsGetDistinctWholeMp3s) {
    ServiceProcess service({"--queue", "20"});  // room for all: none is turned away as busy
    ASSERT_TRUE(service.Started());
    constexpr int kCount = 20;
    // Texts of one to four sentences, each length five times: equal texts must still get separate
    // audio, and each answer must carry the audio of its own text, which its length shows.
    auto sentences = [](int i) { return 1 + i % 4; };
    std::vector<std::string> addresses(kCount), mp3s(kCount);
    std::vector<std::thread> clients;
    for (int i = 0; i < kCount; ++i) {
        // Each thread writes only its own index of addresses and mp3s, so the vectors need no
        // lock; they are read only after every join.
        clients.emplace_back([&, i] {
            std::string text;
            for (int s = 0; s < sentences(i); ++s) text += "今天天气很好。";
            mp3s[i] = SpeakAndDownload(service.Port(), text, &addresses[i]);
        });
    }
    for (std::thread& client : clients) client.join();

    // Twenty distinct addresses, though each text was sent five times.
    EXPECT_EQ(std::set<std::string>(addresses.begin(), addresses.end()).size(), static_cast<size_t>(kCount));
    std::vector<double> seconds(kCount);
    for (int i = 0; i < kCount; ++i) {
        const auto audio = ReadMpegAudio(mp3s[i]);
        ASSERT_TRUE(audio) << i;
        EXPECT_GT(DecodedSamples(mp3s[i]), audio->sampleRate / 2) << i;
        seconds[i] = audio->seconds;
    }
    // Every pair with fewer sentences on one side must be shorter, e.g. i = 0 (one sentence)
    // against i = 3 (four).
    for (int i = 0; i < kCount; ++i) {
        for (int j = 0; j < kCount; ++j) {
            if (sentences(i) < sentences(j)) {
                EXPECT_LT(seconds[i], seconds[j]) << i << " " << j;
            }
        }
    }
    // Exactly twenty .mp3 files: one per request, none shared between equal texts.
    const auto audioFiles = std::count_if(fs::directory_iterator(service.AudioFolder()), fs::directory_iterator(),
                                          [](const auto& entry) { return entry.path().extension() == ".mp3"; });
    EXPECT_EQ(audioFiles, kCount);
}

TEST(Service, CleanupRemovesOldAudioOnly) {
    // Named after this process id, so concurrent test runs do not share the folder.
    const fs::path folder = fs::temp_directory_path() / ("speechd-cleanup-" + std::to_string(getpid()));
    fs::create_directories(folder);
    // The stale file is named like finished audio and made an hour old; the foreign one is just as
    // old but is not audio, so cleanup must leave it.
    const fs::path stale = folder / "00000000000000000000000000000000.mp3";
    const fs::path foreign = folder / "keep.txt";
    for (const fs::path& path : {stale, foreign}) {
        std::ofstream(path) << "x";
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
    }
    {
        // A maximum age of 2 seconds makes the freshly made audio expire during the test as well.
        ServiceProcess service({"--max-age-seconds", "2"}, folder);
        ASSERT_TRUE(service.Started());
        std::string address;
        ASSERT_TRUE(ReadMpegAudio(SpeakAndDownload(service.Port(), "你好", &address)));
        const std::string target = address.substr(address.find("/audio/"));

        // Polls every 200 ms for up to 8 seconds until the audio's address answers with anything
        // other than 200.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        while (std::chrono::steady_clock::now() < deadline && Get(service.Port(), target).status == 200) {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        EXPECT_EQ(Get(service.Port(), target).status, 404);
        EXPECT_FALSE(fs::exists(stale));
        EXPECT_TRUE(fs::exists(foreign));
        // The foreign file, and the cache's folder: the audio's sentence times went with it.
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2);
    }
    // Runs after the service's scope has closed, so the service has stopped before its folder is
    // removed.
    fs::remove_all(folder);
}

TEST(Service, StopsCleanlyOnSigintAndSigterm) {
    for (const int signalNumber : {SIGINT, SIGTERM}) {
        ServiceProcess service;
        ASSERT_TRUE(service.Started());
        // StopWith gives the child's wait status; each signal must end the service through a
        // normal exit with status 0.
        const int status = service.StopWith(signalNumber);
        ASSERT_TRUE(WIFEXITED(status)) << signalNumber;
        EXPECT_EQ(WEXITSTATUS(status), 0) << signalNumber;
    }
}

TEST(Service, RefusesToStartWithoutAFolderOrAPort) {
    // Without --audio-dir the flags are refused with exit status 2.
    const int badFlags = RunServiceToEnd({"--port", "0"});
    ASSERT_TRUE(WIFEXITED(badFlags));
    EXPECT_EQ(WEXITSTATUS(badFlags), 2);

    ServiceProcess first;
    ASSERT_TRUE(first.Started());
    const fs::path folder = first.AudioFolder() / "second";
    const int taken = RunServiceToEnd(
        {"--listen", "127.0.0.1", "--port", std::to_string(first.Port()), "--audio-dir", folder.string()});
    ASSERT_TRUE(WIFEXITED(taken));
    EXPECT_EQ(WEXITSTATUS(taken), 1);

    const fs::path file = first.AudioFolder() / "a-file";
    std::ofstream(file) << "x";
    // An --audio-dir that is a regular file is refused with status 1, the same as a taken port.
    const int notAFolder = RunServiceToEnd({"--port", "0", "--audio-dir", file.string()});
    ASSERT_TRUE(WIFEXITED(notAFolder));
    EXPECT_EQ(WEXITSTATUS(notAFolder), 1);
}

}  // namespace
