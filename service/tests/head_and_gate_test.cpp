#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "JobGate.h"
#include "RequestHead.h"

namespace {

using namespace std::chrono_literals;

TEST(ShortenHead, OnlyLinesTooLongForTheLibraryAreShortenedAndKeptWhole) {
    const std::string query = "sex=201&speed=0&ment=" + std::string(9000, 'a');
    const std::string referer = "tts.example/bin/makeColorPlusGuest.jsp?" + query;
    const std::string shortHead = "GET /a?b=c HTTP/1.1\r\nHost: h\r\n\r\n";
    const auto same = ShortenHead(shortHead);
    ASSERT_TRUE(same);
    EXPECT_EQ(same->head, shortHead);
    EXPECT_FALSE(same->target);
    EXPECT_TRUE(same->headers.empty());

    const auto shortened = ShortenHead("GET /bin/makeColorPlusGuest.jsp?" + query +
                                       " HTTP/1.1\r\nAccept: */*\r\n"
                                       "Referer:  " +
                                       referer + "\r\nHost: h\r\n\r\n");
    ASSERT_TRUE(shortened);
    EXPECT_EQ(shortened->head, "GET /bin/makeColorPlusGuest.jsp HTTP/1.1\r\nAccept: */*\r\nReferer: " +
                                   std::string(kShortenedValue) + "\r\nHost: h\r\n\r\n");
    EXPECT_EQ(shortened->target, "/bin/makeColorPlusGuest.jsp?" + query);
    ASSERT_EQ(shortened->headers.size(), 1u);
    EXPECT_EQ(shortened->headers[0].first, "Referer");
    EXPECT_EQ(shortened->headers[0].second, referer);

    // What cannot be shortened into something the library would route the same way.
    for (const std::string& head :
         {"GET /" + std::string(5000, 'p') + " HTTP/1.1\r\n\r\n", "GET" + std::string(5000, 'x') + "\r\n\r\n",
          "GET / HTTP/1.1\r\n" + std::string(5000, 'h') + "\r\n\r\n"}) {
        EXPECT_FALSE(ShortenHead(head)) << head.substr(0, 40);
    }
}

TEST(JobGate, TurnsComeInOrderAndAFullQueueRefusesAtOnce) {
    JobGate gate(1, 2);
    auto running = gate.Enter();
    ASSERT_TRUE(running);
    ASSERT_TRUE(running->WaitTurn([] { return false; }));
    auto second = gate.Enter(), third = gate.Enter();
    ASSERT_TRUE(second && third);
    EXPECT_FALSE(gate.Enter()) << "one running and two waiting fill it";

    std::mutex lock;
    std::vector<int> order;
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
    std::this_thread::sleep_for(150ms);
    EXPECT_TRUE(order.empty()) << "a turn was given while the first still ran";
    running.reset();
    earlier.join();
    laterFirst.join();
    EXPECT_EQ(order, (std::vector<int>{2, 3}));

    // One that gives up while waiting leaves its place.
    auto holder = gate.Enter();
    ASSERT_TRUE(holder->WaitTurn([] { return false; }));
    auto quitter = gate.Enter();
    std::atomic<bool> quit{true};
    EXPECT_FALSE(quitter->WaitTurn([&] { return quit.load(); }));
    quitter.reset();
    EXPECT_TRUE(gate.Enter() && gate.Enter());
}

}  // namespace
