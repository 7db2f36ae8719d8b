/*
 * Runs the built service binary as a child process through std::system and checks what it prints
 * and how it exits. RunService writes standard input to a temporary file, redirects all three
 * streams through files in a per-process folder, reads back output and errors, and then removes
 * the folder. One test checks the print-pinyin mode line by line. The other checks that an
 * unreadable or cut-short pinyin table makes the start fail with exit code 1, no output and a
 * named reason, both in print mode and in server mode.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
    // The process id in the folder name keeps test processes running at the same time from sharing
    // files.
    const fs::path folder = fs::temp_directory_path() / ("speechd-print-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::ofstream(folder / "in", std::ios::binary) << input;
    // Every word is wrapped in single quotes, so the shell passes paths and flags through unsplit.
    std::string command = "'" SPEECHD_BINARY "'";
    for (const std::string& flag : flags) command += " '" + flag + "'";
    command += " <'" + (folder / "in").string() + "' >'" + (folder / "out").string() + "' 2>'" +
               (folder / "err").string() + "'";
    const int status = std::system(command.c_str());
    // If the child did not exit normally, for example when it was killed by a signal, exitCode is
    // -1.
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
        // Only the first half of the table is written, so the file ends mid-table, which the
        // expected message calls cut short. The size check above ensures there is a real table to
        // halve.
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
        // The last flag is the table path, which names the failing case.
        EXPECT_EQ(run.exitCode, 1) << c.flags.back();
        EXPECT_EQ(run.out, "") << c.flags.back();
        EXPECT_NE(run.err.find(c.error), std::string::npos) << run.err;
    }
    fs::remove(broken);
    fs::remove_all(audio);
}

}  // namespace
