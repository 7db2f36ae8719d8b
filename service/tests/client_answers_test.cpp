/*
 * Drives a running service over loopback HTTP and checks its operator endpoints, per-client
 * limits, OpenAI-style speech API and HTML form page. Each test starts its own ServiceProcess with
 * the flags it needs, sends raw requests built by GetRequest, PostRequest or SpeechGet through
 * Exchange, and can choose the peer address so that one machine acts as several clients. A
 * HeldRequest keeps a long synthesis running, which is how the tests fill the job slots, the queue
 * or a client's share. The checks cover status, headers, body text and, for refusals, how long the
 * answer took.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "LoopbackClient.h"
#include "Mp3Check.h"
#include "ServiceProcess.h"
#include "StreamClient.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// Refusals come before any work: far below a text's synthesis even on a loaded machine.
constexpr auto kAtOnce = 2000ms;

// The input is pasted in without escaping, so callers pass text with no quotes or backslashes;
// extra goes after the input's closing quote and must begin with a comma, e.g. SpeechJson("你好",
// R"(,"speed":2)") gives {"model":"tts-1","voice":"alloy","input":"你好","speed":2}.
std::string SpeechJson(std::string_view input, std::string_view extra = {}) {
    std::string body = R"({"model":"tts-1","voice":"alloy","input":")";
    body += input;
    body += '"';
    body += extra;
    body += '}';
    return body;
}

// The pid and a random number keep parallel or repeated runs apart; nothing is created, and the
// result serves as a folder or as a single file path.
fs::path TempFolder(const char* name) {
    return fs::temp_directory_path() /
           (std::string(name) + "-" + std::to_string(getpid()) + "-" + std::to_string(std::random_device{}()));
}

// Polls until the readiness answer has this status; the probes are cached for a few seconds.
bool ReadyzBecomes(int port, int status, std::string* body = nullptr) {
    // Readiness answers are cached, so a change shows only seconds later: this polls every 100 ms
    // for up to 20 s and gives false if the status never appears; the body is written only on
    // success.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < deadline) {
        const Exchanged ready = Exchange(port, GetRequest("/readyz"));
        if (ready.status == status) {
            if (body) *body = ready.body;
            return true;
        }
        std::this_thread::sleep_for(100ms);
    }
    return false;
}

double WavSeconds(const std::string& wav) {
    // Assumes the plain 44-byte header and counts every two bytes after it as one sample, with the
    // rate read from byte 24 in host byte order; e.g. 44144 bytes at 22050 Hz give 44100 / 2 /
    // 22050 = 1.0 s. Anything not starting as RIFF/WAVE gives -1.
    if (wav.size() < 44 || wav.compare(0, 4, "RIFF") != 0 || wav.compare(8, 8, "WAVEfmt ") != 0) return -1;
    uint32_t rate = 0;
    std::memcpy(&rate, wav.data() + 24, 4);
    return static_cast<double>(wav.size() - 44) / 2 / rate;
}

TEST(Operators, HealthReadinessAndMetricsAnswerLoopback) {
    ServiceProcess service;
    ASSERT_TRUE(service.Started());
    const Exchanged health = Exchange(service.Port(), GetRequest("/healthz"));
    EXPECT_EQ(health.status, 200);
    EXPECT_EQ(health.body, "alive\n");
    const Exchanged ready = Exchange(service.Port(), GetRequest("/readyz"));
    EXPECT_EQ(ready.status, 200);
    EXPECT_EQ(ready.body, "ready\n");
    const Exchanged metrics = Exchange(service.Port(), GetRequest("/metrics"));
    EXPECT_EQ(metrics.status, 200);
    // The version=0.0.4 content type is the Prometheus text format.
    EXPECT_NE(metrics.head.find("Content-Type: text/plain; version=0.0.4; charset=utf-8"), std::string::npos);
    EXPECT_NE(metrics.body.find("# TYPE tarvinel_requests_total counter"), std::string::npos);
}

TEST(Operators, AnInstanceThatCannotWriteItsFolderIsNotReadyAndRefusesSpeechAtOnce) {
    // As root, no mode bits keep the service out: its folder is taken away from under it instead.
    const fs::path root = TempFolder("speechd-unready");
    fs::create_directories(root / "audio");
    fs::create_directory_symlink(root / "audio", root / "link");
    {
        // The service is given the link, not the folder, so swapping the link for a plain file
        // takes the folder away while the real audio folder stays intact for cleanup.
        ServiceProcess service({}, root / "link");
        ASSERT_TRUE(service.Started());
        ASSERT_TRUE(ReadyzBecomes(service.Port(), 200));
        fs::remove(root / "link");
        std::ofstream(root / "link") << "not a folder";
        std::string why;
        // why receives the readiness body, which names the reason.
        ASSERT_TRUE(ReadyzBecomes(service.Port(), 503, &why));
        EXPECT_EQ(why, "not ready: The audio folder cannot be written to.\n");

        // The page, the API and the form must all be refused before any synthesis starts, which
        // the kAtOnce bound on took checks.
        const Exchanged page = Exchange(service.Port(), SpeechGet("你好。"));
        EXPECT_EQ(page.status, 503);
        EXPECT_NE(page.head.find("Retry-After: 5"), std::string::npos);
        EXPECT_NE(page.body.find("This instance cannot speak right now"), std::string::npos);
        EXPECT_LT(page.took, kAtOnce);
        const Exchanged api = Exchange(service.Port(), PostRequest("/v1/audio/speech", SpeechJson("你好。")));
        EXPECT_EQ(api.status, 503);
        EXPECT_NE(api.body.find(R"("type":"server_error")"), std::string::npos);
        EXPECT_LT(api.took, kAtOnce);
        EXPECT_EQ(Exchange(service.Port(), PostRequest("/", "input=%E4%BD%A0")).status, 503);
        EXPECT_EQ(Exchange(service.Port(), GetRequest("/healthz")).status, 200);  // alive all the same

        // Putting the link back must bring readiness back without a restart.
        fs::remove(root / "link");
        fs::create_directory_symlink(root / "audio", root / "link");
        EXPECT_TRUE(ReadyzBecomes(service.Port(), 200));
    }
    fs::remove_all(root);
}

TEST(Operators, AFullQueueIsNotReady) {
    // One job and no waiting places: a single held request leaves no room for another.
    ServiceProcess service({"--jobs", "1", "--queue", "0"});
    ASSERT_TRUE(service.Started());
    {
        // The held request ends with this block, after which readiness must return to 200.
        const HeldRequest held(service.Port(), SpeechGet(ChineseText(2000)), "127.0.0.1");
        ASSERT_EQ(held.StatusLine(), "HTTP/1.1 200 OK");
        std::string why;
        ASSERT_TRUE(ReadyzBecomes(service.Port(), 503, &why));
        EXPECT_EQ(why, "not ready: Every place in the queue is taken.\n");
    }
    EXPECT_TRUE(ReadyzBecomes(service.Port(), 200));
}

TEST(PerClient, AClientOverItsShareIsRefusedAtOnceWhileOthersAreServed) {
    // Each client address may have at most one text being made or waiting, while the service as a
    // whole still has room.
    ServiceProcess service({"--per-client", "1", "--jobs", "2", "--queue", "4"});
    ASSERT_TRUE(service.Started());
    const HeldRequest held(service.Port(), SpeechGet(ChineseText(2000)), "127.0.0.2");
    ASSERT_EQ(held.StatusLine(), "HTTP/1.1 200 OK");

    const Exchanged again = Exchange(service.Port(), SpeechGet("你好。"), "127.0.0.2");
    EXPECT_EQ(again.status, 503);
    EXPECT_NE(again.body.find("Too many texts of yours are being made or waiting (at most 1 at once)."),
              std::string::npos);
    EXPECT_LT(again.took, kAtOnce);
    // The API is counted against the same share as the page.
    const Exchanged api = Exchange(service.Port(), PostRequest("/v1/audio/speech", SpeechJson("你好。")), "127.0.0.2");
    EXPECT_EQ(api.status, 503);

    const Exchanged other = Exchange(service.Port(), SpeechGet("你好。"), "127.0.0.3");
    EXPECT_EQ(other.status, 200);
    EXPECT_NE(CutAddress(other.body), "");
}

TEST(PerClient, TheFrontsHeaderNamesTheClientOnlyWhenTheFrontIsTrusted) {
    ServiceProcess service({"--per-client", "1", "--jobs", "2", "--queue", "4", "--trusted-front", "127.0.0.1"});
    ASSERT_TRUE(service.Started());
    // From the front without a header: it counts for the front itself.
    const HeldRequest held(service.Port(), SpeechGet(ChineseText(2000)), "127.0.0.1");
    ASSERT_EQ(held.StatusLine(), "HTTP/1.1 200 OK");
    // The header goes in before the request's final blank line, so it becomes the last header;
    // from returns just the status.
    const auto from = [&](const char* peer, const char* named) {
        std::string request = SpeechGet("你好。");
        request.insert(request.size() - 2, std::string("X-Real-IP: ") + named + "\r\n");
        return Exchange(service.Port(), request, peer).status;
    };
    // The named client has a share of its own, separate from the front's.
    EXPECT_EQ(from("127.0.0.1", "198.51.100.7"), 200);  // a client of the front's
    EXPECT_EQ(from("127.0.0.1", "127.0.0.1"), 503);     // the front's own share is taken
    // A header that is not an address falls back to the front's own share, which the held request
    // already uses.
    EXPECT_EQ(from("127.0.0.1", "not an address"), 503);
    // Anyone else's header is ignored: this is 127.0.0.5, whatever it claims.
    const HeldRequest other(service.Port(), SpeechGet(ChineseText(2000)), "127.0.0.5");
    ASSERT_EQ(other.StatusLine(), "HTTP/1.1 200 OK");
    EXPECT_EQ(from("127.0.0.5", "198.51.100.9"), 503);
}

TEST(OpenAi, StreamsValidMp3AndWavAtTheAskedSpeed) {
    ServiceProcess service;
    ASSERT_TRUE(service.Started());
    const std::string text = "今天天气很好，我们去公园散步吧。";
    const Exchanged mp3 = Exchange(service.Port(), PostRequest("/v1/audio/speech", SpeechJson(text)));
    ASSERT_EQ(mp3.status, 200) << mp3.body;
    EXPECT_NE(mp3.head.find("Content-Type: audio/mpeg"), std::string::npos);
    const auto audio = ReadMpegAudio(mp3.body);
    ASSERT_TRUE(audio);
    EXPECT_GT(audio->seconds, 1.5);

    const Exchanged wav =
        Exchange(service.Port(), PostRequest("/v1/audio/speech", SpeechJson(text, R"(,"response_format":"wav")")));
    ASSERT_EQ(wav.status, 200) << wav.body;
    EXPECT_NE(wav.head.find("Content-Type: audio/wav"), std::string::npos);
    // An even size fits whole 16-bit samples.
    EXPECT_EQ(wav.body.size() % 2, 0u);
    // The same speech: MP3 adds less than a frame or two of padding.
    EXPECT_NEAR(WavSeconds(wav.body), audio->seconds, 0.2);

    const Exchanged fast = Exchange(
        service.Port(), PostRequest("/v1/audio/speech", SpeechJson(text, R"(,"response_format":"wav","speed":2)")));
    ASSERT_EQ(fast.status, 200);
    // Twice the speed must make the speech at least a fifth shorter.
    EXPECT_LT(WavSeconds(fast.body), 0.8 * WavSeconds(wav.body));
    // Nothing is left behind of the WAV: it was never an address. The MP3 leaves its audio, its
    // sentence times and the kept pieces.
    for (const auto& entry : fs::directory_iterator(service.AudioFolder())) {
        const auto extension = entry.path().extension();
        EXPECT_TRUE(entry.is_directory() || extension == ".mp3" || extension == ".lrc" || extension == ".srt")
            << entry.path();
    }
}

TEST(OpenAi, AudioArrivesAsItIsMade) {
    ServiceProcess service;
    ASSERT_TRUE(service.Started());
    StreamClient client(service.Port());
    // A long text so that synthesis takes long enough for several pieces to arrive apart.
    ASSERT_TRUE(client.Send(PostRequest("/v1/audio/speech", SpeechJson(ChineseText(3000)))));
    ASSERT_TRUE(client.Read(120s));
    const auto& arrivals = client.Arrivals();
    ASSERT_GE(arrivals.size(), 3u);
    // Audio came in many pieces, the first long before the last.
    const auto whole = arrivals.back().at - client.SentAt();
    // The second arrival must come within the first half of the total time, so audio is streamed
    // as it is made rather than sent at the end.
    EXPECT_LT(arrivals[1].at - client.SentAt(), whole / 2);
    EXPECT_TRUE(ReadMpegAudio(ChunkedBody(client.Received())));
}

TEST(OpenAi, RefusalsHaveTheApiErrorShape) {
    const fs::path keys = TempFolder("speechd-keys");
    // The key file holds a comment line and one key; only the key may be accepted.
    std::ofstream(keys) << "# one key\nsk-test-right\n";
    // With --max-chars 10 an 11-character input is over the limit.
    ServiceProcess service({"--api-keys", keys.string(), "--max-chars", "10"});
    ASSERT_TRUE(service.Started());
    const std::string right = "Authorization: Bearer sk-test-right\r\n";
    struct Case {
        std::string body;
        std::string headers;
        int status;
        std::string error;
    };
    // The empty-input case checks the whole error object; the others check the fields that tell
    // them apart. The last case sends 12 * 10 + 4097 = 4217 spaces.
    const std::vector<Case> cases = {
        {SpeechJson("你好"), "", 401, R"("type":"invalid_request_error","param":null,"code":"invalid_api_key")"},
        {SpeechJson("你好"), "Authorization: Bearer sk-test-wrong\r\n", 401, R"("code":"invalid_api_key")"},
        {SpeechJson(""), right, 400,
         R"({"error":{"message":"The input is empty.","type":"invalid_request_error","param":"input","code":null}})"},
        {SpeechJson("一二三四五六七八九十一"), right, 400,
         R"("message":"The input has 11 characters; at most 10 are allowed.")"},
        {SpeechJson("你好", R"(,"response_format":"opus")"), right, 400, R"("param":"response_format")"},
        {"{\"input\":", right, 400, R"("message":"We could not parse the JSON body of your request)"},
        {std::string(12 * 10 + 4097, ' '), right, 413, R"("message":"The request body is too large)"},
    };
    for (const Case& c : cases) {
        const Exchanged answer = Exchange(service.Port(), PostRequest("/v1/audio/speech", c.body, c.headers));
        EXPECT_EQ(answer.status, c.status) << c.body.substr(0, 60);
        EXPECT_NE(answer.head.find("Content-Type: application/json"), std::string::npos) << c.body.substr(0, 60);
        EXPECT_NE(answer.body.find(c.error), std::string::npos) << answer.body;
    }
    // Listing models needs a key as well.
    EXPECT_EQ(Exchange(service.Port(), GetRequest("/v1/models")).status, 401);
    const Exchanged models = Exchange(service.Port(), GetRequest("/v1/models", right));
    EXPECT_EQ(models.status, 200);
    EXPECT_NE(models.body.find(R"({"id":"tts-1","object":"model")"), std::string::npos);
    // The program's own protocol is never asked for a key.
    EXPECT_EQ(Exchange(service.Port(), SpeechGet("你好。")).status, 200);
    fs::remove(keys);
}

TEST(OpenAi, ABodyWithoutALengthOrTooSlowIsRefusedInTheApiShape) {
    ServiceProcess service;
    ASSERT_TRUE(service.Started());
    const std::string json = SpeechJson("你好");
    // A chunked body without Content-Length is refused with 411 rather than read.
    std::string chunked = "POST /v1/audio/speech HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    chunked += "5\r\nhello\r\n0\r\n\r\n";
    const Exchanged noLength = Exchange(service.Port(), chunked);
    EXPECT_EQ(noLength.status, 411);
    EXPECT_NE(noLength.body.find(R"("message":"The request needs a Content-Length and an unchunked body.")"),
              std::string::npos);
    // Half the body, then silence: refused once the body's 10 s are up, not held for ever.
    std::string half = PostRequest("/v1/audio/speech", json);
    // The tail half of the body is cut off while the head stays as PostRequest built it, so the
    // service waits for bytes that never come.
    half.resize(half.size() - json.size() / 2);
    const Exchanged slow = Exchange(service.Port(), half);
    EXPECT_EQ(slow.status, 408);
    EXPECT_NE(slow.body.find(R"("message":"The request body did not arrive in time.")"), std::string::npos);
    // The bounds bracket the 10 s body timeout with room for a slow machine.
    EXPECT_GT(slow.took, 9s);
    EXPECT_LT(slow.took, 30s);
}

TEST(Page, TheFormIsAnsweredWithAPlayerOfTheAudio) {
    ServiceProcess service;
    ASSERT_TRUE(service.Started());
    const Exchanged page = Exchange(service.Port(), GetRequest("/"));
    EXPECT_EQ(page.status, 200);
    EXPECT_NE(page.body.find(">开始生成</button>"), std::string::npos);

    // The form posts URL-encoded text, and the answer page shows it back in the textarea.
    const Exchanged answer = Exchange(service.Port(), PostRequest("/", "input=" + EncodeLikeClient("你好，世界。")));
    ASSERT_EQ(answer.status, 200);
    EXPECT_NE(answer.body.find(">你好，世界。</textarea>"), std::string::npos);
    const std::string before = "<audio controls preload=\"metadata\" src=\"";
    const size_t at = answer.body.find(before);
    ASSERT_NE(at, std::string::npos) << answer.body.substr(answer.body.size() - 600);
    // The src attribute runs from just after before to the next quote; the same path must appear
    // in the download link and must fetch as a whole MP3.
    const std::string path =
        answer.body.substr(at + before.size(), answer.body.find('"', at + before.size()) - at - before.size());
    EXPECT_NE(answer.body.find("<a href=\"" + path + "\" download>下载 MP3</a>"), std::string::npos);
    const Exchanged audio = Exchange(service.Port(), GetRequest(path));
    EXPECT_EQ(audio.status, 200);
    EXPECT_TRUE(ReadMpegAudio(audio.body));

    // In form encoding + is a space, so the input is only whitespace and must be refused as empty.
    const Exchanged empty = Exchange(service.Port(), PostRequest("/", "input=+"));
    EXPECT_EQ(empty.status, 400);
    EXPECT_NE(empty.body.find("<p class=\"failure\">请输入要朗读的文字。</p>"), std::string::npos);
}

}  // namespace
