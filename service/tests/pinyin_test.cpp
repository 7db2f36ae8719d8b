/*
 * Tests the pinyin front end from its table up. PinyinTable::Parse and Load check a tab-separated
 * word table line by line, Segment splits text into table words, and SpellNumbers rewrites digits
 * as spoken Hanzi. PinyinReader ties these together into Syllables for printing and EspeakText for
 * the voice. A suite fixture loads the default table once and shares one const reader across its
 * tests, including a threaded one. The last test scores the reader's polyphone choices against TSV
 * tables, with espeak-ng's phonemes as a second view and espeak-ng reading the raw characters as a
 * baseline.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pinyin/NumberReading.h"
#include "pinyin/PinyinReader.h"
#include "pinyin/PinyinTable.h"
#include "pinyin/PrintPinyin.h"
#include "pinyin/Segmenter.h"
#include "jobs/Synthesizer.h"
#include "pinyin/Utf32.h"

namespace {

const std::string kHeader = "tarvinel-pinyin 1\n";

// 还 has three readings in this table: hai2 alone and in 我还 and 还没, and huan2 in 还钱. The end line
// carries the word count 7, which matches the seven entries. EXPECT_NE is used rather than ASSERT
// because ASSERT cannot be used in a function that returns a value, so callers check for null
// themselves.
std::unique_ptr<PinyinTable> SmallTable() {
    std::string error;
    auto table = PinyinTable::Parse(kHeader +
                                        "我\t630\two3\n还\t683\thai2\n没\t857\tmei2\n钱\t846\tqian2\n"
                                        "我还\t1775\two3 hai2\n还没\t1700\thai2 mei2\n还钱\t1775\thuan2 qian2\n"
                                        "end 7\n",
                                    error);
    EXPECT_NE(table, nullptr) << error;
    return table;
}

TEST(PinyinTable, BrokenTablesAreRefusedWithTheLineAndReason) {
    const std::string word = "银行\t10\tyin2 hang2\n";
    struct Case {
        std::string text, error;
    } cases[] = {
        {"", "empty"},
        {"tarvinel-pinyin 2\nend 0\n", "line 1: not a pinyin table"},
        {kHeader + word, "no end line"},
        {kHeader + word + "end 1", "cut short"},
        {kHeader + word + "end 2\n", "says 2 words but holds 1"},
        {kHeader + word + "end 1\n" + word, "text after the end line"},
        {kHeader + "银行\t10\tyin2\nend 1\n", "line 2: expected one tone-numbered syllable per character"},
        {kHeader + "银行\t10\tyin2 hang6\nend 1\n", "one tone-numbered syllable"},
        {kHeader + "银行\t10\tYin2 hang2\nend 1\n", "one tone-numbered syllable"},
        {kHeader + "银行\t10\tyin2  hang2\nend 1\n", "one tone-numbered syllable"},
        {kHeader + "银行\tten\tyin2 hang2\nend 1\n", "the cost is not a number"},
        {kHeader + "银行 10 yin2 hang2\nend 1\n", "separated by tabs"},
        {kHeader + "\xFF\xFE\t10\tyin2 hang2\nend 1\n", "not UTF-8"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(PinyinTable::Parse(c.text, error), nullptr) << c.text;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.text << " gave: " << error;
    }
}

TEST(PinyinTable, MissingFileIsNamed) {
    std::string error;
    EXPECT_EQ(PinyinTable::Load("/nonexistent/pinyin-table.txt", error), nullptr);
    EXPECT_NE(error.find("/nonexistent/pinyin-table.txt"), std::string::npos) << error;
    // The reader's Load gives null for the same missing path.
    EXPECT_EQ(PinyinReader::Load("/nonexistent/pinyin-table.txt", error), nullptr);
}

TEST(Segmenter, FewestWordsFirstThenTheMoreFrequent) {
    const auto table = SmallTable();
    ASSERT_TRUE(table);
    EXPECT_EQ(table->LongestWord(), 2u);
    // The lambda joins readings with '|' and writes a stretch the table lacks as '?' followed by
    // its length. Read as costs, 我|还没|还钱 sums to 630+1700+1775=4105 and 我还|没|还钱 sums to
    // 1775+857+1775=4407. The expected result is the lower total among segmentations with equal
    // word counts.
    auto readings = [&](std::u32string_view text) {
        std::string out;
        for (const Word& word : Segment(*table, text)) {
            // Appended piece by piece: g++ 12 at -O3 warns falsely (-Wrestrict) on a chain of operator+.
            if (!out.empty()) out += '|';
            if (word.entry) {
                out += word.entry->reading;
            } else {
                out += '?';
                out += std::to_string(word.length);
            }
        }
        return out;
    };
    // 我还|没|还钱 and 我|还没|还钱 are both three words; 还没 is the more frequent.
    EXPECT_EQ(readings(U"我还没还钱"), "wo3|hai2 mei2|huan2 qian2");
    // Five cheap characters still lose to three words.
    EXPECT_EQ(readings(U"还钱"), "huan2 qian2");
    // 猫 is not in the table, so it becomes a one-character gap while the words on either side
    // still match.
    EXPECT_EQ(readings(U"我猫钱"), "wo3|?1|qian2");
    EXPECT_EQ(readings(U""), "");
}

// Digits before 年 are read one by one. A date or time takes 月日 or 点分秒 only when its values fit, so
// 3:75 and 25:00 keep the colon. 两 is used for 2 before 个, as the hour, and leading 200, 2026 and
// 22000, while a lone 2 is 二. Leading zeros and long digit runs are read digit by digit. A minus
// sign becomes 负 only when no letter comes before it.
TEST(NumberReading, NumbersAreSpelledAsSaid) {
    struct Case {
        std::u32string text, spoken;
    } cases[] = {
        {U"2026年", U"二零二六年"},
        {U"1998年到2000年", U"一九九八年到二零零零年"},
        {U"3年", U"三年"},
        {U"12月25日", U"十二月二十五日"},
        {U"2月2号", U"二月二号"},
        {U"2026-12-05", U"二零二六年十二月五日"},
        {U"8:30", U"八点三十分"},
        {U"2:05", U"两点零五分"},
        {U"12:00", U"十二点"},
        {U"09:15:07", U"九点十五分零七秒"},
        {U"比分3:75", U"比分三:七十五"},
        {U"25:00", U"二十五:零零"},
        {U"3.5元", U"三点五元"},
        {U"0.25", U"零点二五"},
        {U"35%", U"百分之三十五"},
        {U"3.5%", U"百分之三点五"},
        {U"-5度", U"负五度"},
        {U"A-5", U"A-五"},
        {U"0", U"零"},
        {U"10", U"十"},
        {U"15", U"十五"},
        {U"20", U"二十"},
        {U"105", U"一百零五"},
        {U"110", U"一百一十"},
        {U"200", U"两百"},
        {U"2026", U"两千零二十六"},
        {U"10010", U"一万零一十"},
        {U"22000", U"两万二千"},
        {U"110000", U"十一万"},
        {U"100000001", U"一亿零一"},
        {U"1,234,567", U"一百二十三万四千五百六十七"},
        {U"1,2", U"一,二"},
        {U"2个人", U"两个人"},
        {U"2", U"二"},
        {U"007", U"零零七"},
        {U"13812345678", U"一三八一二三四五六七八"},
        {U"MP3 yin2", U"MP3 yin2"},
        {U"没有数字", U"没有数字"},
    };
    for (const Case& c : cases) {
        // Both sides are compared as UTF-8, so a failure prints readable text.
        EXPECT_EQ(EncodeUtf8(SpellNumbers(c.text)), EncodeUtf8(c.spoken)) << EncodeUtf8(c.text);
    }
}

// The table at DefaultTablePath is loaded once per suite rather than once per test. release()
// hands ownership to the raw static pointer, which TearDownTestSuite deletes. If loading fails,
// the ASSERT returns early and reader stays null.
class PinyinReaderTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string error;
        reader = PinyinReader::Load(PinyinReader::DefaultTablePath(), error).release();
        ASSERT_NE(reader, nullptr) << error;
    }
    static void TearDownTestSuite() {
        delete reader;
        reader = nullptr;
    }
    static const PinyinReader* reader;
};
const PinyinReader* PinyinReaderTest::reader = nullptr;

// Full-width digits and Latin letters become ASCII, and ü is printed as ü. Syllables drops
// punctuation, skips invalid bytes, and passes unknown symbols and unknown Hanzi through. The 地
// and 得 cases check one character read differently by context.
TEST_F(PinyinReaderTest, LinesBecomeSyllables) {
    struct Case {
        std::string text, syllables;
    } cases[] = {
        {"银行行长", "yin2 hang2 hang2 zhang3"},
        {"我还没还钱", "wo3 hai2 mei2 huan2 qian2"},
        {"他长大了，重新学音乐。", "ta1 zhang3 da4 le5 chong2 xin1 xue2 yin1 yue4"},
        {"2026年的35%", "er4 ling2 er4 liu4 nian2 de5 bai3 fen1 zhi1 san1 shi2 wu3"},
        {"２０２６年", "er4 ling2 er4 liu4 nian2"},
        {"女儿去绿地", "nü3 er2 qu4 lü4 di4"},
        {"他慢慢地走到这块地", "ta1 man4 man4 de5 zou3 dao4 zhe4 kuai4 di4"},
        {"他说得对，也获得了奖", "ta1 shuo1 de5 dui4 ye3 huo4 de2 le5 jiang3"},
        {"Hello, 世界! e-mail don't", "Hello shi4 jie4 e-mail don't"},
        {"ＡＢＣ和ＴＶ", "ABC he2 TV"},
        {"yin2 hang2", "yin2 hang2"},
        {"「你好」……  ！", "ni3 hao3"},
        {"，。！", ""},
        {"", ""},
        {"\xFF\xFE你\xC0好", "ni3 hao3"},
        {"😀你好", "😀 ni3 hao3"},
        {"𠀀", "𠀀"},  // a Hanzi the table does not know is passed on for the voice to try
    };
    for (const Case& c : cases) EXPECT_EQ(reader->Syllables(c.text), c.syllables) << c.text;
}

TEST_F(PinyinReaderTest, EspeakTextKeepsThePausesOfThePunctuation) {
    // Each pause in the punctuation is kept as one mark. ， becomes ',', while 。, ！ and … become
    // '.'. A run such as ！！ gives a single mark, and leading punctuation gives none.
    EXPECT_EQ(reader->EspeakText("你好，世界。再见！！Hello…"), "ni3 hao3, shi4 jie4. zai4 jian4. Hello.");
    EXPECT_EQ(reader->EspeakText("。，你好"), "ni3 hao3");
}

// 不 becomes bu2 before a fourth tone. 一 becomes yi2 before a fourth tone and yi4 before other
// tones. 一 stays yi1 after 第, inside numbers, in 统一, and before a pause. Syllables keeps the
// table's tones unchanged.
TEST_F(PinyinReaderTest, EspeakTextChangesTheTonesOfYiAndBu) {
    struct Case {
        std::string text, spoken;
    } cases[] = {
        {"不是", "bu2 shi4"},
        {"不好", "bu4 hao3"},
        {"一个人", "yi2 ge4 ren2"},
        {"一天", "yi4 tian1"},
        {"一百", "yi4 bai3"},
        {"第一天", "di4 yi1 tian1"},
        {"十一月", "shi2 yi1 yue4"},
        {"2021年", "er4 ling2 er4 yi1 nian2"},
        {"统一中国", "tong3 yi1 zhong1 guo2"},
        {"说不。", "shuo1 bu4."},
        {"一，二", "yi1, er4"},
    };
    for (const Case& c : cases) EXPECT_EQ(reader->EspeakText(c.text), c.spoken) << c.text;
    EXPECT_EQ(reader->Syllables("不是一个"), "bu4 shi4 yi1 ge4");  // printed before the changes
}

// Four threads each call EspeakText 200 times on the one const reader at the same time. Every
// result must equal the output of a single-threaded call.
TEST_F(PinyinReaderTest, ThreadsShareOneReader) {
    const std::string text = "银行行长说，2026年的利率是3.5%。我还没还钱！Hello world。";
    const std::string alone = reader->EspeakText(text);
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (std::string& result : results) {
        threads.emplace_back([&] {
            // Each thread writes only its own element of results. The vector is sized before any
            // thread starts, so the references stay valid.
            for (int i = 0; i < 200; ++i) result = reader->EspeakText(text);
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (const std::string& result : results) EXPECT_EQ(result, alone);
}

TEST_F(PinyinReaderTest, PrintPinyinWritesOneLinePerLine) {
    // The input has a CRLF line, an empty line and a last line with no newline. Every output line
    // ends in \n and the \r is dropped.
    std::istringstream in("银行\r\n\nABC 行长\n最后没有换行");
    std::ostringstream out;
    PrintPinyin(*reader, in, out);
    EXPECT_EQ(out.str(), "yin2 hang2\n\nABC hang2 zhang3\nzui4 hou4 mei2 you3 huan4 hang2\n");
}

// scored holds the positions, within syllables, of the syllables that count toward the score.
struct Polyphone {
    std::string phrase;
    std::vector<std::vector<std::string>> syllables;  // each syllable's accepted readings, a|b
    std::vector<size_t> scored;
};

// Each line is a phrase, a tab, then syllables separated by spaces. A leading '*' marks a scored
// syllable and '|' separates its accepted readings. For example, "*hang2|xing2" at index 1 pushes
// 1 onto scored and accepts both readings. Blank lines and '#' lines are skipped. A file that
// cannot be opened gives an empty table, which the size check in ScorePolyphones catches.
std::vector<Polyphone> ReadPolyphones(const std::string& name) {
    std::ifstream in(SPEECHD_TEST_DATA "/" + name);
    std::vector<Polyphone> table;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t tab = line.find('\t');
        Polyphone entry{line.substr(0, tab), {}, {}};
        std::istringstream words(line.substr(tab + 1));
        for (std::string syllable; words >> syllable;) {
            // The comma operator records the index before the syllable is pushed, so the index is
            // that syllable's own position.
            if (syllable[0] == '*') entry.scored.push_back(entry.syllables.size()), syllable.erase(0, 1);
            std::vector<std::string> accepted;
            std::istringstream alternatives(syllable);
            for (std::string one; std::getline(alternatives, one, '|');) accepted.push_back(one);
            entry.syllables.push_back(accepted);
        }
        table.push_back(entry);
    }
    return table;
}

std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream words(text);
    for (std::string word; words >> word;) out.push_back(word);
    return out;
}

// espeak-ng's phonemes, one token per syllable. Its dictionary writes the neutral tone 11 where
// tone-numbered input gives 33: the same tone, so both are counted alike.
std::vector<std::string> PhonemeTokens(Synthesizer& engine, const std::string& text) {
    std::vector<std::string> tokens = Split(engine.Phonemes(text, "cmn-latn-pinyin"));
    for (std::string& token : tokens) {
        // Every "11" in the token is replaced, looping until none is left.
        for (size_t at; (at = token.find("11")) != std::string::npos;) token.replace(at, 2, "33");
    }
    return tokens;
}

bool Accepted(const std::vector<std::string>& accepted, const std::string& syllable) {
    return std::find(accepted.begin(), accepted.end(), syllable) != accepted.end();
}

// Scores the front end on one table of polyphone phrases, and espeak-ng reading the characters
// itself as the baseline; prints both and every phrase the front end gets wrong.
void ScorePolyphones(const PinyinReader& reader, Synthesizer& engine, const std::string& name) {
    SCOPED_TRACE(name);
    const std::vector<Polyphone> table = ReadPolyphones(name);
    ASSERT_GE(table.size(), 200u);

    // scored counts marked syllables across all phrases, and right counts those the front end
    // reads acceptably. espeakRight and oursThroughEspeakRight compare espeak-ng's phonemes for
    // the raw phrase and for EspeakText against the phonemes of the expected pinyin.
    size_t scored = 0, right = 0, espeakRight = 0, oursThroughEspeakRight = 0;
    std::string wrong;
    for (const Polyphone& entry : table) {
        const std::vector<std::string> ours = Split(reader.Syllables(entry.phrase));
        std::string expected;  // the first accepted reading of each syllable, for espeak-ng
        for (const auto& accepted : entry.syllables) expected += (expected.empty() ? "" : " ") + accepted[0];
        const auto wanted = PhonemeTokens(engine, expected);
        const auto plain = PhonemeTokens(engine, entry.phrase);
        const auto spoken = PhonemeTokens(engine, reader.EspeakText(entry.phrase));
        for (size_t k : entry.scored) {
            ++scored;
            // The bounds check counts a syllable as wrong when the front end gives fewer syllables
            // than the table.
            const bool ok = k < ours.size() && Accepted(entry.syllables[k], ours[k]);
            right += ok;
            if (!ok)
                wrong += "  " + entry.phrase + ": " + reader.Syllables(entry.phrase) + ", wanted " + expected + "\n";
            // Phoneme positions line up with syllables only when espeak-ng gives one token per
            // expected syllable. Otherwise the position counts as wrong in both phoneme scores.
            const bool comparable = wanted.size() == entry.syllables.size();
            espeakRight += comparable && plain.size() == wanted.size() && plain[k] == wanted[k];
            oursThroughEspeakRight += comparable && spoken.size() == wanted.size() && spoken[k] == wanted[k];
        }
    }
    std::printf(
        "%s: polyphones read right: front end %zu/%zu (%.1f %%), its espeak-ng phonemes %zu/%zu, "
        "espeak-ng alone %zu/%zu (%.1f %%)\n%s",
        name.c_str(), right, scored, 100.0 * right / scored, oursThroughEspeakRight, scored, espeakRight, scored,
        100.0 * espeakRight / scored, wrong.c_str());
    // The pass mark is 95 percent. Multiplying both sides avoids integer division: 190 right of
    // 200 gives 19000 >= 19000.
    EXPECT_GE(right * 100, scored * 95) << wrong;
}

// Two tables made from dictionaries the service does not ship (see data/make_polyphone_tables.py):
// the second was scored only after the hand-kept readings were written, so it shows how the
// readings carry to words nobody tuned them for. The third is a school list kept by hand.
TEST_F(PinyinReaderTest, EverydayPolyphonesAreReadRight) {
    std::string error;
    const auto engine = Synthesizer::Open(error);  // once: espeak-ng hangs when started a second time
    ASSERT_NE(engine, nullptr) << error;
    // SCOPED_TRACE in ScorePolyphones tags each failure with its table's name.
    for (const char* name : {"polyphones_terra_a.tsv", "polyphones_terra_b.tsv", "polyphones.tsv"})
        ScorePolyphones(*reader, *engine, name);
}

}  // namespace
