/*
 * Checks ParseOptions, which turns a list of command-line words into a std::variant holding either
 * an Options value or an OptionsError. Each test checks the alternative with holds_alternative
 * before calling std::get, since std::get on the wrong alternative throws. The tests cover a full
 * set of flags, the defaults when only the audio folder is given, the print-pinyin mode that needs
 * no folder, and a table of argument lists that must each be refused.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "base/Options.h"

namespace {

TEST(Options, ReadsEveryFlag) {
    const auto parsed =
        ParseOptions({"--listen", "0.0.0.0", "--port", "0", "--audio-dir", "/tmp/a", "--max-age-seconds", "30",
                      "--max-chars", "100000", "--jobs", "3", "--queue", "0", "--public-port", "80"});
    // The streamed message is only evaluated when the assertion fails, that is when the variant
    // holds OptionsError, so this std::get does not throw.
    ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<OptionsError>(parsed).message;
    const Options& options = std::get<Options>(parsed);
    EXPECT_EQ(options.listen, "0.0.0.0");
    // Port 0 and queue 0 are accepted here, while RefusesBadFlags refuses --public-port 0 and
    // --jobs 0.
    EXPECT_EQ(options.port, 0);
    EXPECT_EQ(options.audioFolder, "/tmp/a");
    EXPECT_EQ(options.maxAge, std::chrono::seconds(30));
    EXPECT_EQ(options.maxChars, 100000u);
    EXPECT_EQ(options.jobs, 3u);
    EXPECT_EQ(options.queue, 0u);
    EXPECT_EQ(options.publicPort, 80);
}

TEST(Options, DefaultsBesideTheRequiredFolder) {
    const auto parsed = ParseOptions({"--audio-dir", "d"});
    ASSERT_TRUE(std::holds_alternative<Options>(parsed));
    const Options& options = std::get<Options>(parsed);
    EXPECT_EQ(options.listen, "127.0.0.1");
    EXPECT_EQ(options.port, 80);
    EXPECT_EQ(options.maxAge, std::chrono::seconds(600));
    EXPECT_EQ(options.maxChars, 20000u);
    EXPECT_EQ(options.jobs, 0u);  // one per core
    EXPECT_EQ(options.queue, 16u);
    EXPECT_EQ(options.publicPort, 0);  // the port it listens on
}

TEST(Options, PrintPinyinNeedsNoFolder) {
    const auto parsed = ParseOptions({"--print-pinyin", "--pinyin-table", "t.txt"});
    ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<OptionsError>(parsed).message;
    EXPECT_TRUE(std::get<Options>(parsed).printPinyin);
    EXPECT_EQ(std::get<Options>(parsed).pinyinTable, "t.txt");
    EXPECT_TRUE(std::get<Options>(ParseOptions({"--audio-dir", "d"})).pinyinTable.empty());
}

TEST(Options, RefusesBadFlags) {
    // Each entry is a whole argument list. The cases cover a missing --audio-dir, a flag without
    // its value, empty values, numbers out of range or not numeric, an unknown flag and a stray
    // word. --jobs 0 is refused on the command line even though 0 is the default.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--port", "80"},
        {"--audio-dir"},
        {"--audio-dir", ""},
        {"--audio-dir", "d", "--port", "65536"},
        {"--audio-dir", "d", "--port", "-1"},
        {"--audio-dir", "d", "--port", "8o"},
        {"--audio-dir", "d", "--port", ""},
        {"--audio-dir", "d", "--max-age-seconds", "0"},
        {"--audio-dir", "d", "--max-chars", "0"},
        {"--audio-dir", "d", "--max-chars", "200001"},
        {"--audio-dir", "d", "--jobs", "0"},
        {"--audio-dir", "d", "--jobs", "x"},
        {"--audio-dir", "d", "--queue", "-1"},
        {"--audio-dir", "d", "--listen", ""},
        {"--audio-dir", "d", "--public-port", "0"},
        {"--audio-dir", "d", "--public-port", "65536"},
        {"--audio-dir", "d", "--verbose", "1"},
        {"--audio-dir", "d", "stray"},
        {"--audio-dir", "d", "--pinyin-table"},
        {"--audio-dir", "d", "--pinyin-table", ""},
    };
    for (const auto& args : bad) {
        // PrintToString names the argument list that was wrongly accepted.
        EXPECT_TRUE(std::holds_alternative<OptionsError>(ParseOptions(args))) << ::testing::PrintToString(args);
    }
}

}  // namespace
