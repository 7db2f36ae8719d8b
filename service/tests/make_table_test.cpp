#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pinyin/PinyinTable.h"

namespace fs = std::filesystem;

namespace {

class MakeTableTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder = fs::temp_directory_path() / ("speechd-make-table-" + std::to_string(::getpid()));
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Runs the tool; its exit code, with what it said on stderr in `said`.
    int Make(const std::string& dataDir, const std::string& readings) {
        std::ofstream(folder / "readings.txt") << readings;
        const std::string command = "'" MAKE_PINYIN_TABLE "' '" + dataDir + "' '" + (folder / "readings.txt").string() +
                                    "' '" + (folder / "table.txt").string() + "' 2>'" + (folder / "err").string() + "'";
        const int status = std::system(command.c_str());
        std::ifstream err(folder / "err");
        said.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path folder;
    std::string said;
};

TEST_F(MakeTableTest, PhrasesGetTonesAndHandKeptReadingsWin) {
    const std::string readings = "# test\n行 hang2\n得 de5 default\n东西 dong1 xi5\n济南 ji3 nan2\n地方 di4 fang5\n";
    ASSERT_EQ(Make(LIBPINYIN_DATA_DIR, readings), 0) << said;
    std::string error;
    const auto table = PinyinTable::Load((folder / "table.txt").string(), error);
    ASSERT_NE(table, nullptr) << error;
    EXPECT_GT(table->Size(), 100000u);
    struct Case {
        std::u32string word;
        std::string reading;
    } cases[] = {
        {U"银行", "yin2 hang2"},  // hang from the phrase list, its tone from the hand-kept line
        {U"行", "xing2"},         // alone: the usual reading
        {U"得", "de5"},           // alone: the hand-kept one
        {U"得到", "de2 dao4"},    // which does not change the phrases
        {U"东西", "dong1 xi5"},   // a hand-kept word over the list's reading
        {U"女", "nü3"},
        {U"济南市", "ji3 nan2 shi4"},           // a hand-kept word's tones inside a longer phrase
        {U"地方政府", "di4 fang1 zheng4 fu3"},  // but not its neutral tones
        {U"富翁", "fu4 weng1"},                 // the list's w+ong is weng
        {U"校对", "jiao4 dui4"},                // no tone known for jiao: the syllable stays, the tone is 校's usual
    };
    for (const Case& c : cases) {
        const PinyinTable::Entry* entry = table->Find(c.word);
        ASSERT_NE(entry, nullptr) << c.reading;
        EXPECT_EQ(entry->reading, c.reading);
    }
}

TEST_F(MakeTableTest, MissingDataOrBadReadingsFailWithAReason) {
    EXPECT_EQ(Make((folder / "nothing").string(), ""), 1);
    EXPECT_NE(said.find("is libpinyin-data installed?"), std::string::npos) << said;
    EXPECT_EQ(Make(LIBPINYIN_DATA_DIR, "银行 yin2\n"), 1);
    EXPECT_NE(said.find("readings.txt:1: one syllable per character expected"), std::string::npos) << said;
    EXPECT_FALSE(fs::exists(folder / "table.txt"));
}

}  // namespace
