#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "HttpFetch.h"
#include "Mp3Check.h"
#include "ServiceProcess.h"
#include "StreamClient.h"
#include "pinyin/PinyinReader.h"

namespace fs = std::filesystem;

namespace {

struct Finished {
    int exitCode = -1;
    std::string out, err;
};

std::string Slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Runs the service binary with these flags and this standard input to its end.
Finished RunService(const std::vector<std::string>& flags, const std::string& input) {
    const fs::path folder = fs::temp_directory_path() / ("speechd-print-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "in", std::ios::binary) << input;
    std::string command = "'" SPEECHD_BINARY "'";
    for (const std::string& flag : flags) command += " '" + flag + "'";
    command += " <'" + (folder / "in").string() + "' >'" + (folder / "out").string() + "' 2>'" +
               (folder / "err").string() + "'";
    const int status = std::system(command.c_str());
    Finished finished{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(folder / "out"), Slurp(folder / "err")};
    fs::remove_all(folder);
    return finished;
}

TEST(PrintPinyin, EachLineOfInputGivesOneLineOfSyllables) {
    const Finished run = RunService({"--print-pinyin"}, "银行行长\n\n2026年涨了35%。\r\nHello，世界");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "yin2 hang2 hang2 zhang3\n\ner4 ling2 er4 liu4 nian2 zhang3 le5 bai3 fen1 zhi1 san1 shi2 wu3\n"
              "Hello shi4 jie4\n");
}

TEST(PrintPinyin, AMissingOrBrokenTableStopsTheStart) {
    const fs::path broken = fs::temp_directory_path() / ("speechd-broken-table-" + std::to_string(::getpid()));
    {
        const std::string whole = Slurp(PinyinReader::DefaultTablePath());
        ASSERT_GT(whole.size(), 1000u);
        std::ofstream(broken, std::ios::binary) << whole.substr(0, whole.size() / 2);  // cut short
    }
    const fs::path audio = fs::temp_directory_path() / ("speechd-audio-" + std::to_string(::getpid()));
    struct Case {
        std::vector<std::string> flags;
        std::string error;
    } cases[] = {
        {{"--print-pinyin", "--pinyin-table", "/nonexistent/table.txt"}, "cannot read the pinyin table"},
        {{"--print-pinyin", "--pinyin-table", broken.string()}, "cut short"},
        {{"--port", "0", "--audio-dir", audio.string(), "--pinyin-table", broken.string()}, "cut short"},
    };
    for (const Case& c : cases) {
        const Finished run = RunService(c.flags, "银行\n");
        EXPECT_EQ(run.exitCode, 1) << c.flags.back();
        EXPECT_EQ(run.out, "") << c.flags.back();
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
    fs::remove(broken);
    fs::remove_all(audio);
}

TEST(PrintPinyin, TheLexiconAndBracketedReadingsAreHonoured) {
    const fs::path lexicon = fs::temp_directory_path() / ("speechd-lexicon-" + std::to_string(::getpid()));
    std::ofstream(lexicon) << "# ours\n重庆 zhong4 qing4\n";
    const Finished run =
        RunService({"--print-pinyin", "--lexicon", lexicon.string()}, "重庆市\n行[hang2]，重庆[chong2 qing4]\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "zhong4 qing4 shi4\nhang2 chong2 qing4\n");
    fs::remove(lexicon);
}

TEST(PrintPinyin, ALexiconWithABadLineStopsTheStart) {
    const fs::path lexicon = fs::temp_directory_path() / ("speechd-bad-lexicon-" + std::to_string(::getpid()));
    std::ofstream(lexicon) << "重庆 chong2 qing4\n\n银行 yin2\n";
    const fs::path audio = fs::temp_directory_path() / ("speechd-audio-" + std::to_string(::getpid()));
    for (const std::vector<std::string>& flags : {
             std::vector<std::string>{"--print-pinyin", "--lexicon", lexicon.string()},
             std::vector<std::string>{"--port", "0", "--audio-dir", audio.string(), "--lexicon", lexicon.string()},
             std::vector<std::string>{"--port", "0", "--audio-dir", audio.string(), "--lexicon",
                                      "/nonexistent/lexicon"},
         }) {
        const Finished run = RunService(flags, "银行\n");
        EXPECT_EQ(run.exitCode, 1) << flags.back();
        EXPECT_EQ(run.out, "") << flags.back();
        const std::string why = flags.back() == lexicon.string()
                                    ? "lexicon " + lexicon.string() + ": line 3: 银行 has 2 characters but 1 syllable"
                                    : "cannot read the lexicon /nonexistent/lexicon";
        EXPECT_NE(run.err.find(why), std::string::npos) << run.err;
    }
    fs::remove(lexicon);
    fs::remove_all(audio);
}

// The samples of the audio the service makes of a text.
std::vector<short> Spoken(int port, std::string_view text) {
    const HttpAnswer page =
        HttpFetch(port, "/bin/makeColorPlusGuest.jsp?sex=201&speed=0&ment=" + EncodeLikeClient(text));
    if (page.status != 200) return {};
    const std::string address = CutAddress(page.body);
    const size_t path = address.find("/audio/");
    if (path == std::string::npos) return {};
    const HttpAnswer audio = HttpFetch(port, address.substr(path));
    if (audio.status != 200) return {};
    return DecodeMp3(audio.body).value_or(std::vector<short>{});
}

// Waits until the log holds `news`, for a few seconds at most: the service looks once a second.
bool LogSays(const fs::path& log, const std::string& news) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (Slurp(log).find(news) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

TEST(Lexicon, TheRunningServiceReadsAChangedLexiconAndKeepsTheLastGoodOne) {
    const fs::path folder = fs::temp_directory_path() / ("speechd-lexicon-run-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path lexicon = folder / "lexicon.txt", log = folder / "stderr";
    std::ofstream(lexicon) << "银行 yin2 xing2\n";

    // The service's log goes where this process's stderr is when it starts: a file, for a moment.
    const int saved = dup(STDERR_FILENO);
    const int file = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    dup2(file, STDERR_FILENO);
    ServiceProcess service({"--lexicon", lexicon.string()});
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(file);
    ASSERT_TRUE(service.Started());

    // The voice varies its samples from one run to the next, so what the words are read as is
    // checked by --print-pinyin and the reader's own tests; here, that the service reads the
    // file again, keeps the last good one and goes on speaking.
    ASSERT_FALSE(Spoken(service.Port(), "银行").empty());
    std::ofstream(lexicon) << "银行 yin2 hang2\n行长 hang2 zhang3\n";
    EXPECT_TRUE(LogSays(log, "lexicon " + lexicon.string() + " read again: 2 words")) << Slurp(log);
    std::ofstream(lexicon) << "银行 yin2 xing2\n行长 hang2\n";
    EXPECT_TRUE(LogSays(log, "line 2: 行长 has 2 characters but 1 syllable; the words read before stay in force"))
        << Slurp(log);
    EXPECT_FALSE(Spoken(service.Port(), "银行行长").empty());
    fs::remove(lexicon);
    EXPECT_TRUE(LogSays(log, "is gone; the words read before stay in force")) << Slurp(log);
    EXPECT_FALSE(Spoken(service.Port(), "银行").empty());
    EXPECT_EQ(service.StopWith(SIGTERM), 0);
    fs::remove_all(folder);
}

}  // namespace
