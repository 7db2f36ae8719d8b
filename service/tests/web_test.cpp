/*
 * End-to-end tests of the HTTP service, run as a child process through ServiceProcess and driven
 * over sockets by StreamClient and HttpFetch. They check that trickled or endless request heads
 * are cut with 408, 414 or 431 on time and within memory bounds. They also check that a stalled
 * reader or SIGTERM leaves no partial audio file, that audio is served in byte ranges, that
 * hostile request text is escaped in the log, and that connections over the limit are closed at
 * once. Memory comes from the service's /proc status fields, and times from steady_clock.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HttpFetch.h"
#include "SanitizerAllowance.h"
#include "ServiceProcess.h"
#include "StreamClient.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// The text to speak is appended after the last '=' of this path, encoded by EncodeLikeClient.
const std::string kSpeechPath = "/bin/makeColorPlusGuest.jsp?sex=201&speed=0&ment=";

double Seconds(Clock::duration time) { return std::chrono::duration<double>(time).count(); }

// Returns the number after the named field in /proc/<pid>/status, or -1 if the file or field is
// missing. rfind(field, 0) is a prefix test, and stol skips the spaces before the number and stops
// at the unit.
long RssKib(pid_t pid, const char* field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
    }
    return -1;
}

// 2000 slow clients plus one normal client need more descriptors than a usual soft limit. Raising
// the soft limit to the hard one needs no privilege, and failures are ignored.
void RaiseFileLimit() {
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);
}

// Many clients read at once: for each, when its first byte came and all it got until the close.
struct Answers {
    // Stays at the clock's epoch for a client that never received a byte.
    std::vector<Clock::time_point> firstByte;
    std::vector<std::string> bytes;
};
// Polls every still-open client in 100 ms rounds until each has reached end of stream or an error,
// or the time runs out. A client still open at that point keeps what it got so far.
Answers ReadEvery(const std::vector<std::unique_ptr<StreamClient>>& clients, std::chrono::seconds time) {
    Answers answers{std::vector<Clock::time_point>(clients.size()), std::vector<std::string>(clients.size())};
    std::vector<bool> open(clients.size(), true);
    const auto until = Clock::now() + time;
    size_t left = clients.size();
    while (left > 0 && Clock::now() < until) {
        std::vector<pollfd> ready;
        std::vector<size_t> which;
        for (size_t i = 0; i < clients.size(); ++i) {
            if (!open[i]) continue;
            ready.push_back({clients[i]->Socket(), POLLIN, 0});
            which.push_back(i);
        }
        // A timeout or a poll error just starts another round, so the time limit is checked again.
        if (poll(ready.data(), ready.size(), 100) <= 0) continue;
        for (size_t k = 0; k < ready.size(); ++k) {
            if (!ready[k].revents) continue;
            const size_t i = which[k];
            char chunk[4096];
            const ssize_t got = recv(ready[k].fd, chunk, sizeof chunk, 0);
            // Zero means the peer closed and a negative value an error; either way the client
            // leaves the set and is not polled again.
            if (got <= 0) {
                open[i] = false;
                --left;
                continue;
            }
            // The time is taken only on the first nonempty read, so it marks the answer's first
            // byte.
            if (answers.bytes[i].empty()) answers.firstByte[i] = Clock::now();
            answers.bytes[i].append(chunk, static_cast<size_t>(got));
        }
    }
    return answers;
}

// Sends `start`, then `again` over and over until the service answers; its status line then.
std::string Flood(int port, const std::string& start, const std::string& again) {
    // The block is at least 64 KiB of the repeated piece. It is written without blocking until the
    // service answers or hangs up, 256 MiB have gone out, or five seconds pass with nothing to
    // read or write.
    StreamClient client(port);
    if (!client.Send(start)) return "";
    std::string block;
    while (block.size() < 65536) block += again;
    // 256u << 20 is 256 MiB, far above any head limit. The cap ends the loop only if the service
    // never refuses.
    for (size_t sent = 0; sent < (256u << 20);) {
        pollfd ready{client.Socket(), POLLIN | POLLOUT, 0};
        if (poll(&ready, 1, 5000) <= 0) break;
        // Stops writing as soon as the service has something to say or has hung up, so its status
        // line can then be read.
        if (ready.revents & (POLLIN | POLLHUP | POLLERR)) break;
        // MSG_NOSIGNAL turns a write to a closed socket into an error instead of SIGPIPE, and
        // MSG_DONTWAIT keeps a full send buffer from blocking.
        const ssize_t wrote = send(client.Socket(), block.data(), block.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (wrote <= 0) break;
        sent += static_cast<size_t>(wrote);
    }
    client.Read(5s, "\r\n");
    // The first 12 bytes are exactly "HTTP/1.1 NNN".
    return client.Received().substr(0, 12);
}

TEST(Web, TwoThousandTricklingHeadsAreCutAtTheirDeadlineWhileANormalRequestIsAnsweredAtOnce) {
    RaiseFileLimit();
    ServiceProcess service;
    ASSERT_TRUE(service.Started());
    constexpr size_t kSlow = 2000;
    std::vector<std::unique_ptr<StreamClient>> slow;
    std::vector<Clock::time_point> connected;
    // Each slow client sends only a request line, and its connection time is kept to measure its
    // 408 against.
    for (size_t i = 0; i < kSlow; ++i) {
        slow.push_back(std::make_unique<StreamClient>(service.Port()));
        connected.push_back(Clock::now());
        ASSERT_TRUE(slow.back()->Send("GET " + kSpeechPath + "a HTTP/1.1\r\n")) << i;
    }
    std::atomic<bool> done{false};
    // Every two seconds, sends one more header line to every slow client, sleeping in 100 ms steps
    // so that done stops it quickly. The heads never end, so only the deadline counted from
    // accepting can close them.
    std::thread trickle([&] {
        for (int line = 0; !done; ++line) {
            for (auto& client : slow) client->Send("X-Slow-" + std::to_string(line) + ": 1\r\n");
            for (int i = 0; i < 20 && !done; ++i) std::this_thread::sleep_for(100ms);
        }
    });
    // Lets the service take in all the slow heads and at least one round of header lines before
    // the normal request arrives.
    std::this_thread::sleep_for(2500ms);
    StreamClient normal(service.Port());
    ASSERT_TRUE(normal.Send(SpeechRequestHead("你好。")));
    normal.Read(10s, "HTTP/1.1 200");
    ASSERT_FALSE(normal.Arrivals().empty());
    // Time from sending to the first byte of the 200, which must stay under one second despite the
    // 2000 open heads.
    const double firstByte = Seconds(normal.Arrivals().front().at - normal.SentAt());
    normal.Read(20s);
    std::printf("with %zu slow heads, a normal request had its first byte after %.3f s\n", kSlow, firstByte);
    EXPECT_LT(firstByte, 1.0);
    EXPECT_FALSE(CutAddress(ChunkedBody(normal.Received())).empty()) << normal.Received().substr(0, 300);

    // Gives all 2000 up to 30 s to get their 408 and be closed, while the trickling thread goes on
    // sending.
    const Answers answers = ReadEvery(slow, 30s);
    done = true;
    trickle.join();
    double latest = 0;
    for (size_t i = 0; i < kSlow; ++i) {
        ASSERT_TRUE(answers.bytes[i].starts_with("HTTP/1.1 408")) << i << ": " << answers.bytes[i].substr(0, 60);
        const double after = Seconds(answers.firstByte[i] - connected[i]);
        // The deadline is 10 s from accepting. A 408 earlier than 9 s would mean a deadline cut
        // short, and the check below allows up to 13 s for the service being busy.
        EXPECT_GT(after, 9.0) << i;
        latest = std::max(latest, after);
    }
    std::printf("the slowest 408 came %.2f s after its connection\n", latest);
    EXPECT_LT(latest, 13.0) << "a deadline of 10 s was overrun";
    // VmHWM is the peak resident size over the process's life, so it includes the moment when all
    // heads were held.
    const long peak = RssKib(service.Pid(), "VmHWM:");
    std::printf("peak resident memory: %ld KiB\n", peak);
    EXPECT_LT(peak, MemoryLimitKib(128 * 1024));
}

TEST(Web, HeadsWithoutEndAreRefusedAndMemoryStaysBounded) {
    ServiceProcess service;
    ASSERT_TRUE(service.Started());
    // Resident size before any flood, the base against which the peak is compared.
    const long idle = RssKib(service.Pid(), "VmRSS:");
    struct Case {
        std::string start, again, status;
    };
    // After an optional start, each case repeats one piece until one limit is crossed: the number
    // of lines, one line's length, or the length of the whole head. An overlong request line gets
    // 414, and the others 431.
    const Case cases[] = {
        {"", "\r\n", "HTTP/1.1 431"},                                        // blank lines
        {"", "\n", "HTTP/1.1 431"},                                          // bare ones
        {"GET / HTTP/1.1\r\n", "X-Again: 1\r\n", "HTTP/1.1 431"},            // header lines
        {"GET / HTTP/1.1\r\n", "X-Again: 1\n", "HTTP/1.1 431"},              // ended by LF alone
        {"GET /", "aaaaaaaa", "HTTP/1.1 414"},                               // a request line
        {"GET / HTTP/1.1\r\nX-Long: ", "aaaaaaaa", "HTTP/1.1 431"},          // one header line
        {"GET / HTTP/1.1\r\nReferer: ", "aaaaaaaa\r\nX: ", "HTTP/1.1 431"},  // the head as a whole
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Flood(service.Port(), c.start, c.again), c.status) << c.start << "|" << c.again;
    }
    const long peak = RssKib(service.Pid(), "VmHWM:");
    std::printf("resident memory: %ld KiB idle, %ld KiB at the peak\n", idle, peak);
    // Seven floods of up to 256 MiB each may raise the peak by less than the given bound, so the
    // service must refuse at its limits rather than keep what arrives.
    EXPECT_LT(peak - idle, MemoryLimitKib(16 * 1024));
    // The service still answers ordinary requests after all the refusals.
    EXPECT_EQ(HttpFetch(service.Port(), "/nothing").status, 404);
}

// The largest head the limits allow: a request line and a Referer of the longest line each, and a
// few short lines, under the limit of the whole head.
std::string LargestLegalHead(size_t maxChars, size_t extra = 0) {
    // The longest line is taken as 12 bytes per allowed character plus 4096; for 20000 characters
    // that is 244096 bytes.
    const size_t line = maxChars * 12 + 4096;
    std::string target = "/nothing?pad=";
    // Pads the target so that "GET " + target + " HTTP/1.1" is exactly line bytes long plus extra,
    // not counting its CRLF.
    target.append(line - target.size() - std::string("GET  HTTP/1.1").size() + extra, 'p');
    std::string head = "GET " + target + " HTTP/1.1\r\nHost: h\r\nReferer: ";
    // The Referer line is also exactly line bytes long, not counting its CRLF.
    head.append(line - std::string("Referer: ").size(), 'r');
    head += "\r\nAccept: */*\r\n\r\n";
    return head;
}

TEST(Web, TheLargestLegalHeadFromSixteenConnectionsAtOnceKeepsPeakMemoryBounded) {
    ServiceProcess service;
    ASSERT_TRUE(service.Started());
    const long idle = RssKib(service.Pid(), "VmRSS:");
    const std::string head = LargestLegalHead(20000);
    std::vector<std::string> statuses(16);
    std::vector<std::thread> clients;
    for (size_t i = 0; i < statuses.size(); ++i) {
        // Sixteen threads send at once, so the service holds all the heads at the same time. Each
        // thread writes only its own slot of statuses.
        clients.emplace_back([&, i] {
            StreamClient client(service.Port());
            client.Send(head);
            client.Read(20s);
            statuses[i] = client.Received().substr(0, 12);
        });
    }
    for (std::thread& client : clients) client.join();
    // Every legal head reaches routing and gets 404 for /nothing.
    for (const std::string& status : statuses) EXPECT_EQ(status, "HTTP/1.1 404");
    const long peak = RssKib(service.Pid(), "VmHWM:");
    std::printf("16 largest legal heads (%zu bytes each): %ld KiB idle, %ld KiB at the peak\n", head.size(), idle,
                peak);
    EXPECT_LT(peak - idle, MemoryLimitKib(40 * 1024)) << "the figure the service's notes state";

    // One byte more in the request line is one too many.
    StreamClient over(service.Port());
    // extra = 1 makes the request line one byte over the limit, with the Referer unchanged, and it
    // must be answered with 414.
    over.Send(LargestLegalHead(20000, 1));
    over.Read(20s);
    EXPECT_TRUE(over.Received().starts_with("HTTP/1.1 414")) << over.Received().substr(0, 40);
}

TEST(Web, HeaderLinesEndedByLineFeedAloneAreReadAndTimedAsAnyOther) {
    ServiceProcess service;
    ASSERT_TRUE(service.Started());
    std::string head = SpeechRequestHead("你好。");
    // Erases the '\r' of every CRLF, leaving every line ended by '\n' alone.
    for (size_t at; (at = head.find("\r\n")) != std::string::npos;) head.erase(at, 1);
    StreamClient whole(service.Port());
    whole.Send(head);
    whole.Read(20s);
    EXPECT_FALSE(CutAddress(ChunkedBody(whole.Received())).empty()) << whole.Received().substr(0, 200);

    StreamClient slow(service.Port());
    const auto start = Clock::now();
    // Keeps adding header lines about once a second until the service answers or 20 s pass. Lines
    // ended by LF alone must not escape the 10 s deadline.
    slow.Send("GET / HTTP/1.1\n");
    while (!slow.Read(1s) && Clock::now() - start < 20s) slow.Send("X-Slow: 1\n");
    const double cut = Seconds(Clock::now() - start);
    EXPECT_TRUE(slow.Received().starts_with("HTTP/1.1 408")) << slow.Received().substr(0, 40);
    // The cut must come between 9 and 13 s, around the 10 s deadline counted from the connection.
    EXPECT_GT(cut, 9.0);
    EXPECT_LT(cut, 13.0);
}

std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // Stops quietly on any error, such as a folder that does not exist, and returns the names
    // found so far.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().filename() == "cache") continue;  // the pieces kept for texts made again
        names.push_back(it->path().filename().string());
    }
    return names;
}

TEST(Web, AClientThatStopsReadingIsDroppedAndItsJobLeavesNoFile) {
    // Allowing 200000 characters lets the text be long enough that the job cannot finish during
    // the test.
    ServiceProcess service({"--max-chars", "200000"});
    ASSERT_TRUE(service.Started());
    // Minutes of speech: only the drop can end this job early.
    StreamClient stalled(service.Port(), 4096);
    ASSERT_TRUE(stalled.Send("GET " + kSpeechPath + EncodeLikeClient(ChineseText(200000)) +
                             " HTTP/1.1\r\nHost: tts.morvast.example\r\n\r\n"));
    const auto start = Clock::now();
    // A .part file in the audio folder shows that the job has begun writing.
    auto partStarted = [&] {
        for (const std::string& name : FilesIn(service.AudioFolder())) {
            if (name.ends_with(".part")) return true;
        }
        return false;
    };
    while (!partStarted() && Clock::now() - start < 20s) std::this_thread::sleep_for(50ms);
    ASSERT_TRUE(partStarted()) << "the job never began";
    while (!FilesIn(service.AudioFolder()).empty() && Clock::now() - start < 90s) std::this_thread::sleep_for(100ms);
    const double dropped = Seconds(Clock::now() - start);
    std::printf("the stalled client's job ended after %.1f s\n", dropped);
    EXPECT_TRUE(FilesIn(service.AudioFolder()).empty());
    // The message shows that Read returning true here stands for the service having closed the
    // connection.
    EXPECT_TRUE(stalled.Read(30s)) << "the service kept the stalled connection";
    // No audio address may arrive, since the page never finished.
    EXPECT_EQ(CutAddress(stalled.Received()), "");
    EXPECT_EQ(HttpFetch(service.Port(), "/nothing").status, 404);
}

TEST(Web, SigtermWithATricklingClientEndsTheServiceWithinTwoSeconds) {
    ServiceProcess service;
    ASSERT_TRUE(service.Started());
    StreamClient trickling(service.Port());
    StreamClient speaking(service.Port());
    // A 20000-character text keeps a job running when SIGTERM arrives.
    ASSERT_TRUE(speaking.Send(SpeechRequestHead(ChineseText(20000))));
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        // One byte every 50 ms keeps this head open and unfinished.
        trickling.Send("GET / HTTP/1.1\r\n");
        while (!done) {
            trickling.Send("X");
            std::this_thread::sleep_for(50ms);
        }
    });
    // Waits for the start of the page so that the job is known to be running.
    speaking.Read(5s, "<!--");
    std::this_thread::sleep_for(500ms);
    const auto start = Clock::now();
    const int status = service.StopWith(SIGTERM);
    const double took = Seconds(Clock::now() - start);
    done = true;
    trickle.join();
    std::printf("SIGTERM to exit: %.3f s\n", took);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_LT(took, TimeLimit(2.0));
    EXPECT_TRUE(FilesIn(service.AudioFolder()).empty()) << "a partial file was left";
    speaking.Read(2s);
    // The stopped job's page must end without an audio address.
    EXPECT_EQ(CutAddress(ChunkedBody(speaking.Received())), "");
}

TEST(Web, AudioIsServedInRangesAsBrowsersAskForIt) {
    ServiceProcess service;
    ASSERT_TRUE(service.Started());
    const HttpAnswer page =
        HttpFetch(service.Port(), kSpeechPath + EncodeLikeClient("你好，世界。"), {{"Range", "bytes=0-9"}});
    // The page is generated per request, so a Range is ignored and it comes whole.
    EXPECT_EQ(page.status, 200) << "the speech page is never a range";
    EXPECT_EQ(page.Header("Content-Range"), "");
    const std::string address = CutAddress(page.body);
    ASSERT_FALSE(address.empty()) << page.body;
    // Only the part from /audio/ on is fetched, whatever host the address names.
    const std::string target = address.substr(address.find("/audio/"));
    const HttpAnswer whole = HttpFetch(service.Port(), target);
    ASSERT_EQ(whole.status, 200);
    const std::string& mp3 = whole.body;
    const std::string size = std::to_string(mp3.size());
    ASSERT_GT(mp3.size(), 1000u);
    EXPECT_EQ(whole.Header("Content-Type"), "audio/mpeg");
    EXPECT_EQ(whole.Header("Accept-Ranges"), "bytes");
    EXPECT_EQ(whole.Header("Content-Length"), size);
    const std::string tag = whole.Header("ETag");
    EXPECT_TRUE(tag.starts_with('"') && tag.ends_with('"')) << tag;
    EXPECT_TRUE(whole.Header("Last-Modified").ends_with(" GMT")) << whole.Header("Last-Modified");

    struct Case {
        HeaderList headers;
        int status;
        std::string contentRange;
        std::string body;
    };
    const size_t n = mp3.size();
    const Case cases[] = {
        {{{"Range", "bytes=0-99"}}, 206, "bytes 0-99/" + size, mp3.substr(0, 100)},
        {{{"Range", "bytes=100-"}}, 206, "bytes 100-" + std::to_string(n - 1) + "/" + size, mp3.substr(100)},
        {{{"Range", "bytes=-50"}},
         206,
         "bytes " + std::to_string(n - 50) + "-" + std::to_string(n - 1) + "/" + size,
         mp3.substr(n - 50)},
        {{{"Range", "bytes=" + size + "-"}}, 416, "bytes */" + size, ""},
        {{{"Range", "bytes=0-1,5-6"}}, 200, "", mp3},
        {{{"Range", "bytes=0-99"}, {"If-Range", "\"other\""}}, 200, "", mp3},
        {{{"Range", "bytes=0-99"}, {"If-Range", tag}}, 206, "bytes 0-99/" + size, mp3.substr(0, 100)},
    };
    for (const Case& c : cases) {
        const HttpAnswer answer = HttpFetch(service.Port(), target, c.headers);
        EXPECT_EQ(answer.status, c.status) << c.headers[0].second;
        EXPECT_EQ(answer.Header("Content-Range"), c.contentRange) << c.headers[0].second;
        // A 416 carries a short HTML page instead of audio.
        if (c.status != 416) {
            EXPECT_TRUE(answer.body == c.body) << c.headers[0].second << ": " << answer.body.size() << " bytes";
        } else {
            EXPECT_LT(answer.body.size(), 1000u);
            EXPECT_EQ(answer.Header("Content-Type"), "text/html; charset=utf-8");
        }
    }
    // HEAD reports the whole file's length but sends no body.
    const HttpAnswer head = HttpFetch(service.Port(), target, {}, "HEAD");
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.Header("Content-Length"), size);
    EXPECT_EQ(head.body, "");
}

TEST(Web, ARequestThatTriesToForgeALogLineIsLoggedEscaped) {
    // The process id keeps the logs of parallel runs apart.
    const fs::path log = fs::temp_directory_path() / ("speechd-log-" + std::to_string(getpid()));
    {
        ServiceProcess service({}, {}, log);
        ASSERT_TRUE(service.Started());
        // Percent escapes stay as sent, while the raw non-ASCII bytes, the backslash and the quote
        // are written as \xHH, for example '\' as \x5c and '"' as \x22.
        EXPECT_EQ(HttpFetch(service.Port(), "/x%0d%0aGET%20/forged%20200\xe4\xbd\xa0\\x0a\"").status, 404);
        // A bare CR inside the request line and an escape byte in the target are refused with 400
        // before a request exists. They are logged as "- (request head) 400", with none of their
        // bytes.
        EXPECT_TRUE(ExchangeRaw(service.Port(), "GET /y\rGET /forged HTTP/1.1\r\n\r\n").starts_with("HTTP/1.1 400"));
        EXPECT_TRUE(ExchangeRaw(service.Port(), "GET /z\x1b[2K HTTP/1.1\r\n\r\n").starts_with("HTTP/1.1 400"));
        // Stopping the service inside this block lets it write its last line before the log is
        // read.
        service.StopWith(SIGTERM);
    }
    std::ifstream in(log);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    fs::remove(log);
    const std::vector<std::string> expected{
        "GET /x%0d%0aGET%20/forged%20200\\xe4\\xbd\\xa0\\x5cx0a\\x22 404",
        "- (request head) 400",
        "- (request head) 400",
        "tarvinel-speechd: stopped",
    };
    EXPECT_EQ(lines, expected);
}

TEST(Web, ConnectionsOverTheLimitAreClosedAtOnceAndTheOthersGoOn) {
    // With a limit of four, the fifth connection is the one over it.
    ServiceProcess service({"--max-connections", "4"});
    ASSERT_TRUE(service.Started());
    std::vector<std::unique_ptr<StreamClient>> open;
    for (int i = 0; i < 4; ++i) open.push_back(std::make_unique<StreamClient>(service.Port()));
    // Gives the service time to accept all four before the fifth connects.
    std::this_thread::sleep_for(200ms);
    StreamClient over(service.Port());
    const auto start = Clock::now();
    // The fifth must be closed within a second, without a single byte sent.
    EXPECT_TRUE(over.Read(5s));
    EXPECT_LT(Seconds(Clock::now() - start), 1.0);
    EXPECT_EQ(over.Received(), "");
    for (auto& client : open) {
        ASSERT_TRUE(client->Send("GET /nothing HTTP/1.1\r\nHost: h\r\n\r\n"));
        client->Read(5s);
        EXPECT_TRUE(client->Received().starts_with("HTTP/1.1 404")) << client->Received().substr(0, 40);
    }
    open.clear();
    std::this_thread::sleep_for(1500ms);  // each drains what its client might still send for a moment
    EXPECT_EQ(HttpFetch(service.Port(), "/nothing").status, 404);
}

}  // namespace
