/*
 * Unit tests for the steps around a speech job. ParseHead turns raw bytes into a Request or a
 * refusal status. HeadScanner finds where a head ends as bytes arrive in pieces. Request::Header
 * looks up one header, and ChooseRange maps a Range header onto a file length. Routes picks a
 * handler by method and path, and JobGate hands out running turns and waiting places. Every head
 * test uses the same small limits, so each refusal can be reached with short strings.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "jobs/JobGate.h"
#include "answers/ByteRange.h"
#include "answers/Routes.h"
#include "web/RequestHead.h"

namespace {

using namespace std::chrono_literals;

// Small enough that each refusal below can be reached with strings a few dozen bytes long.
HeadLimits SmallLimits() {
    HeadLimits limits;
    limits.line = 64;
    limits.head = 200;
    limits.lines = 4;
    return limits;
}

TEST(ParseHead, AWholeHeadGivesTheRequestAndNothingAfterIt) {
    const std::string head = "GET /a/b?x=%E4%BD%A0&y HTTP/1.1\r\nHost:  h:81 \r\nReferer: r\r\n\r\n";
    const ParsedHead parsed = ParseHead(head + "GET /second HTTP/1.1\r\n\r\n", SmallLimits());
    ASSERT_TRUE(parsed.request);
    // The length covers the first head only, so the caller can leave the second request's bytes in
    // its buffer.
    EXPECT_EQ(parsed.length, head.size());
    EXPECT_EQ(parsed.request->method, "GET");
    EXPECT_EQ(parsed.request->target, "/a/b?x=%E4%BD%A0&y");
    EXPECT_EQ(parsed.request->Path(), "/a/b");
    EXPECT_EQ(parsed.request->Query(), "x=%E4%BD%A0&y");
    EXPECT_EQ(parsed.request->Header("host"), "h:81");
    EXPECT_FALSE(parsed.request->http10);
}

TEST(ParseHead, BareLineFeedsEndLinesAsCrLfDoes) {
    // The three heads cover bare LF everywhere, a CRLF request line with a mixed ending, and empty
    // lines before the request line, which are skipped yet still counted in the length.
    for (const std::string& head :
         {std::string("GET / HTTP/1.0\nHost: h\n\n"), std::string("GET / HTTP/1.0\r\nHost: h\n\r\n"),
          std::string("\r\n\nGET / HTTP/1.0\nHost: h\r\n\n")}) {
        const ParsedHead parsed = ParseHead(head, SmallLimits());
        ASSERT_TRUE(parsed.request) << head;
        EXPECT_EQ(parsed.length, head.size());
        EXPECT_TRUE(parsed.request->http10);
        EXPECT_EQ(parsed.request->Header("Host"), "h");
    }
}

TEST(ParseHead, EachHeadGetsItsStatus) {
    const std::string longTarget = std::string(1, '/').append(64, 'a');  // with "GET " and " HTTP/1.1": past 64
    struct Case {
        std::string head;
        int status;  // 0: not whole yet
    };
    // Traced against SmallLimits: "GET " plus the 65-byte target is already 69 bytes, so 414 comes
    // before any line end; "X: " plus 63 bytes is 66, past the 64 of a line; the three long header
    // lines bring the head to 211 bytes, past its 200; six empty lines use up the 4 lines without
    // ending the head.
    const Case cases[] = {
        {"", 0},
        {"GET / HTTP/1.1\r\nHost: h\r\n", 0},
        {"GET / HTTP/1.1\r\nHost: h\r\n\r", 0},
        {"GET " + longTarget + " HTTP/1.1\r\n\r\n", 414},
        {"GET " + longTarget, 414},                                               // known before the line ends
        {"GET / HTTP/1.1\r\nX: " + std::string(63, 'v'), 431},                    // a header line past the limit
        {"GET / HTTP/1.1\r\nA: 1\r\nB: 2\r\nC: 3\r\nD: 4\r\nE: 5\r\n\r\n", 431},  // too many lines
        {std::string(6, '\n'), 431},                                              // empty lines without end
        {"GET / HTTP/1.1\r\nA: " + std::string(60, 'a') + "\r\nB: " + std::string(60, 'b') +
             "\r\nC: " + std::string(60, 'c') + "\r\n",
         431},  // the whole head past its limit
        {"\x01\x02 nonsense\r\n\r\n", 400},
        {"GET / HTTP/2.0\r\n\r\n", 400},
        {"GET  / HTTP/1.1\r\n\r\n", 400},
        {"GET x HTTP/1.1\r\n\r\n", 400},
        {"GET /a\rb HTTP/1.1\r\n\r\n", 400},
        {"GET /a\x7f HTTP/1.1\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nNo colon\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\n folded: x\r\n\r\n", 400},
        {"GET / HTTP/1.1\r\nX: a\rb\r\n\r\n", 400},
        {std::string("GET / HTTP/1.1\r\nX: a\0b\r\n\r\n", 26), 400},
    };
    // No case yields a request, so only the status separates a head that needs more bytes (0) from
    // a refusal.
    for (const Case& c : cases) {
        const ParsedHead parsed = ParseHead(c.head, SmallLimits());
        EXPECT_FALSE(parsed.request) << c.head;
        EXPECT_EQ(parsed.status, c.status) << c.head;
    }
}

// Each call scans the whole buffer so far, one byte longer each time; the length stays 0 until the
// final LF arrives and then equals the full head.
TEST(HeadScanner, FindsTheEndAcrossPiecesAsInOne) {
    const std::string head = "GET / HTTP/1.1\r\nHost: h\r\n\r\n";
    HeadScanner scanner(SmallLimits());
    std::string bytes;
    for (size_t i = 0; i < head.size(); ++i) {
        bytes += head[i];
        const HeadScanner::Step step = scanner.Scan(bytes);
        EXPECT_EQ(step.refusal, 0);
        EXPECT_EQ(step.length, i + 1 == head.size() ? head.size() : 0u) << i;
    }
}

// Lookup ignores case, since "range" finds "Range"; but "Host" and "host" together give the name
// no value at all, the same as a header that is missing.
TEST(Request, RepeatedOrMissingHeadersHaveNoValue) {
    Request request;
    request.headers = {{"Host", "a"}, {"host", "b"}, {"Range", "bytes=0-1"}};
    EXPECT_EQ(request.Header("HOST"), std::nullopt);
    EXPECT_EQ(request.Header("Referer"), std::nullopt);
    EXPECT_EQ(request.Header("range"), "bytes=0-1");
}

// Every case uses a 1000-byte file, so the last byte is 999. An end past the file, even an
// overflowing one, is clamped to 999, while a start at or past 1000 cannot be served. A reversed
// range, several ranges, another unit or bad digits make the header count for nothing, and the
// whole file is served.
TEST(ByteRange, OneRangeIsServedAndTheRestIsTheWholeFile) {
    using Kind = ByteRange::Kind;
    struct Case {
        std::optional<std::string_view> header;
        Kind kind;
        uint64_t first = 0, last = 0;
    };
    const Case cases[] = {
        {std::nullopt, Kind::Whole},
        {"bytes=0-99", Kind::Part, 0, 99},
        {"bytes=500-", Kind::Part, 500, 999},
        {"bytes=900-5000", Kind::Part, 900, 999},
        {"bytes=-100", Kind::Part, 900, 999},
        {"bytes=-5000", Kind::Part, 0, 999},
        {"Bytes=1-1", Kind::Part, 1, 1},
        {"bytes=1000-", Kind::Unsatisfiable},
        {"bytes=99999999999999999999999-", Kind::Unsatisfiable},
        {"bytes=-0", Kind::Unsatisfiable},
        {"bytes=0-99999999999999999999999", Kind::Part, 0, 999},
        {"bytes=5-4", Kind::Whole},
        {"bytes=0-1,5-6", Kind::Whole},
        {"bytes=a-b", Kind::Whole},
        {"bytes=+1-2", Kind::Whole},
        {"items=0-1", Kind::Whole},
        {"bytes=", Kind::Whole},
    };
    for (const Case& c : cases) {
        const ByteRange range = ChooseRange(c.header, 1000);
        EXPECT_EQ(range.kind, c.kind) << c.header.value_or("(none)");
        if (c.kind == Kind::Part) {
            EXPECT_EQ(range.first, c.first) << *c.header;
            EXPECT_EQ(range.last, c.last) << *c.header;
        }
    }
    // An empty file has no byte 0, so even an open range from 0 cannot be served.
    EXPECT_EQ(ChooseRange("bytes=0-", 0).kind, Kind::Unsatisfiable);
}

TEST(Routes, MethodAndPathChooseTheHandler) {
    Routes routes;
    const Handler none = [](Request&, Reply&) -> boost::asio::awaitable<void> { co_return; };
    routes.Add({"GET"}, "/speak", none);
    // The "*" matches the file name's stem, which Find returns as the wildcard: "abc" for
    // "/audio/abc.mp3".
    routes.Add({"GET", "HEAD"}, "/audio/*.mp3", none);
    EXPECT_TRUE(routes.Find("GET", "/speak").handler);
    const auto audio = routes.Find("HEAD", "/audio/abc.mp3");
    ASSERT_TRUE(audio.handler);
    EXPECT_EQ(audio.wildcard, "abc");
    // A path that is known under another method gives 405, and the Allow value lists the methods
    // in the order they were added.
    const auto post = routes.Find("POST", "/audio/abc.mp3");
    EXPECT_FALSE(post.handler);
    EXPECT_EQ(post.status, 405);
    EXPECT_EQ(post.allow, "GET, HEAD");
    // Unmatched paths give 404. The wildcard must not be empty or cross a "/", the ".mp3" must end
    // the path, and a trailing "/" makes a different path.
    for (const char* path : {"/", "/speak/", "/audio/.mp3", "/audio/a/b.mp3", "/audio/abc.mp3x", "/audio/abc"}) {
        const auto found = routes.Find("GET", path);
        EXPECT_FALSE(found.handler) << path;
        EXPECT_EQ(found.status, 404) << path;
    }
}

TEST(JobGate, TurnsComeInOrderAndAFullQueueRefusesAtOnce) {
    // With 1 running place and 2 waiting ones, Enter returns an empty ticket once three are held;
    // WaitTurn's predicate lets a waiter give up.
    JobGate gate(1, 2);
    auto running = gate.Enter();
    ASSERT_TRUE(running);
    ASSERT_TRUE(running->WaitTurn([] { return false; }));
    auto second = gate.Enter(), third = gate.Enter();
    ASSERT_TRUE(second && third);
    EXPECT_FALSE(gate.Enter()) << "one running and two waiting fill it";

    std::mutex lock;
    std::vector<int> order;
    // Turns follow the order of Enter, not of WaitTurn. The third asks first, but the second gets
    // the turn when the first ends. The third gets its turn only after the second has held its
    // turn 50 ms and let it go, so the order must be 2 then 3.
    std::thread laterFirst([&] {  // asks before the second does, yet came third
        if (third->WaitTurn([] { return false; })) {
            std::lock_guard guard(lock);
            order.push_back(3);
        }
        third.reset();
    });
    std::thread earlier([&] {
        std::this_thread::sleep_for(50ms);
        if (second->WaitTurn([] { return false; })) {
            std::lock_guard guard(lock);
            order.push_back(2);
        }
        std::this_thread::sleep_for(50ms);
        second.reset();
    });
    // The running ticket is still held for 150 ms, long enough for both threads to be waiting.
    std::this_thread::sleep_for(150ms);
    EXPECT_TRUE(order.empty()) << "a turn was given while the first still ran";
    running.reset();
    earlier.join();
    laterFirst.join();
    EXPECT_EQ(order, (std::vector<int>{2, 3}));

    // One that gives up while waiting leaves its place.
    auto holder = gate.Enter();
    ASSERT_TRUE(holder->WaitTurn([] { return false; }));
    // The holder runs, so this ticket waits, and its predicate is already true.
    auto quitter = gate.Enter();
    std::atomic<bool> quit{true};
    // WaitTurn returns false instead of blocking once the predicate says to give up.
    EXPECT_FALSE(quitter->WaitTurn([&] { return quit.load(); }));
    quitter.reset();
    // Both temporaries live until the end of the expression; two waiting places fit beside the
    // holder only if the quitter's place was given back.
    EXPECT_TRUE(gate.Enter() && gate.Enter());
}

}  // namespace
