/*
 * Tests request handling: PercentDecode and CountUtf8CodePoints, ParseSpeechRequest with its
 * parameters sex, speed and ment, HasSomethingToSpeak, the HTML pages, and the audio address built
 * from the client's host. It also tests how long text is cut into pieces and spoken units for
 * synthesis. Decoding works on bytes and leaves UTF-8 checks to the request parser, which counts
 * its limit in code points. The TextPieces tests check that pieces stay within a bound, join back
 * into the text, and are cut the same way far from an edit.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "answers/Pages.h"
#include "base/PercentDecode.h"
#include "answers/SpeechRequest.h"
#include "jobs/TextPieces.h"
#include "base/Utf8.h"
#include "answers/Speakable.h"

namespace {

TEST(PercentDecode, Table) {
    struct Case {
        std::string encoded;
        std::optional<std::string> decoded;
    };
    // '+' decodes to a space like %20, and only %2B gives a literal '+'. A NUL byte is decoded. A
    // '%' not followed by two hex digits makes the whole result nullopt, as in %%41 and %-1.
    const Case cases[] = {
        {"", ""},
        {"abc09XYZ", "abc09XYZ"},
        {"%E4%BD%A0%E5%A5%BD", "你好"},
        {"%e4%bd%a0", "你"},  // lower-case hex too
        {"%20+%2B", "  +"},
        {"%00", std::string(1, '\0')},
        {"%FF%80", "\xFF\x80"},  // bytes only; UTF-8 is checked later
        {"a-b.c", "a-b.c"},
        {"%", std::nullopt},
        {"%4", std::nullopt},
        {"ab%4", std::nullopt},
        {"%G0", std::nullopt},
        {"%0G", std::nullopt},
        {"%%41", std::nullopt},
        {"%-1", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(PercentDecode(c.encoded), c.decoded) << c.encoded;
}

TEST(Utf8, CountsCodePointsOfWellFormedText) {
    EXPECT_EQ(CountUtf8CodePoints(""), 0u);
    EXPECT_EQ(CountUtf8CodePoints("abc"), 3u);
    EXPECT_EQ(CountUtf8CodePoints("你好，世界"), 5u);
    EXPECT_EQ(CountUtf8CodePoints("\xF0\x9F\x98\x80 \xC2\xA9"), 3u);     // U+1F600, space, U+00A9
    EXPECT_EQ(CountUtf8CodePoints("\xF4\x8F\xBF\xBF\xED\x9F\xBF"), 2u);  // U+10FFFF, U+D7FF
}

// The refused inputs are stray or missing continuation bytes, overlong forms, a surrogate, a value
// above U+10FFFF, and lead bytes that start no valid sequence.
TEST(Utf8, RefusesMalformedText) {
    const char* const bad[] = {
        "\x80",              // stray continuation byte
        "\xC3",              // cut off
        "\xE4\xBD",          // cut off
        "\xE4\x41\xA0",      // continuation missing
        "\xC0\xAF",          // overlong '/'
        "\xE0\x80\xAF",      // overlong
        "\xF0\x80\x80\xAF",  // overlong
        "\xED\xA0\x80",      // surrogate U+D800
        "\xF4\x90\x80\x80",  // past U+10FFFF
        "\xF8\x88\x80\x80\x80",
        "\xFF",
    };
    for (const char* bytes : bad) EXPECT_EQ(CountUtf8CodePoints(bytes), std::nullopt) << bytes;
}

// Returns the refusal message, or an empty string when the query is accepted. maxChars defaults to
// 10, so the length case below is refused at 11 characters.
std::string Refusal(std::string_view query, size_t maxChars = 10) {
    const auto result = ParseSpeechRequest(query, maxChars);
    const auto* error = std::get_if<RequestError>(&result);
    return error ? error->message : "";
}

TEST(SpeechRequest, AcceptsTheClientsRequest) {
    // The limit is 5 and the text has exactly 5 characters, counting the full-width comma, so the
    // limit is inclusive.
    const auto result = ParseSpeechRequest("sex=201&speed=0&ment=%E4%BD%A0%E5%A5%BD%EF%BC%8C%E4%B8%96%E7%95%8C", 5);
    ASSERT_TRUE(std::holds_alternative<SpeechRequest>(result)) << std::get<RequestError>(result).message;
    const auto& request = std::get<SpeechRequest>(result);
    EXPECT_EQ(request.text, "你好，世界");
    // sex=201 with speed=0 selects the pinyin voice.
    EXPECT_EQ(request.voice, "cmn-latn-pinyin");
    EXPECT_GT(request.wordsPerMinute, 0);
}

TEST(SpeechRequest, OrderAndUnknownParametersDoNotMatter) {
    // The empty pair from '&&', the unknown x, and the bare y with no '=' are all ignored.
    const auto result = ParseSpeechRequest("x=1&ment=hi&&speed=0&sex=201&y", 10);
    ASSERT_TRUE(std::holds_alternative<SpeechRequest>(result));
    EXPECT_EQ(std::get<SpeechRequest>(result).text, "hi");
}

TEST(SpeechRequest, RefusesBadInputWithItsReason) {
    struct Case {
        std::string query;
        std::string reasonContains;
    };
    // A missing parameter is named in the order sex, speed, ment, and a repeated parameter is
    // refused. sex and speed are matched before decoding, so %30 is refused even though it decodes
    // to 0. The text is then refused for bad percent-encoding, invalid UTF-8, a NUL, being blank,
    // being too long, or having nothing to speak. Blank text includes spaces, tab, CR, LF and the
    // ideographic space.
    const Case cases[] = {
        {"", "Missing parameter 'sex'"},
        {"speed=0&ment=a", "Missing parameter 'sex'"},
        {"sex=201&ment=a", "Missing parameter 'speed'"},
        {"sex=201&speed=0", "Missing parameter 'ment'"},
        {"sex=201&speed=0&ment=a&ment=b", "'ment' is given more than once"},
        {"sex=201&sex=201&speed=0&ment=a", "'sex' is given more than once"},
        {"sex=200&speed=0&ment=a", "Unknown value of 'sex'"},
        {"sex=&speed=0&ment=a", "Unknown value of 'sex'"},
        {"sex=201&speed=1&ment=a", "Unknown value of 'speed'"},
        {"sex=201&speed=%30&ment=a", "Unknown value of 'speed'"},
        {"sex=201&speed=0&ment=%E4%BD", "not valid UTF-8"},
        {"sex=201&speed=0&ment=%C0%AF", "not valid UTF-8"},
        {"sex=201&speed=0&ment=%E4%BD%A", "not properly percent-encoded"},
        {"sex=201&speed=0&ment=100%", "not properly percent-encoded"},
        {"sex=201&speed=0&ment=a%00b", "NUL"},
        {"sex=201&speed=0&ment=", "empty"},
        {"sex=201&speed=0&ment", "empty"},
        {"sex=201&speed=0&ment=+%20%09%0D%0A%E3%80%80", "empty"},
        {"sex=201&speed=0&ment=12345678901", "has 11 characters; at most 10"},
        {"sex=201&speed=0&ment=%E3%80%82%EF%BC%81%EF%BC%9F", "has nothing to speak"},  // 。！？
        {"sex=201&speed=0&ment=%F0%9F%98%80%F0%9F%98%80", "has nothing to speak"},     // emoji
        {"sex=201&speed=0&ment=%E2%98%85+-+%E2%80%A6", "has nothing to speak"},        // ★ - …
    };
    for (const Case& c : cases) EXPECT_NE(Refusal(c.query).find(c.reasonContains), std::string::npos) << c.query;
}

TEST(Speakable, LettersAndDigitsOfAnyScriptAreSpoken) {
    // Letters and digits in any script count, including full-width forms and a Hanzi outside the
    // Basic Multilingual Plane. An emoji followed by a letter counts because of the letter.
    for (const char* text : {"好", "a", "7", "。。〇", "Ｂ", "３", "ä", "Я", "か", "한", "𠀀", "😀x"}) {
        EXPECT_TRUE(HasSomethingToSpeak(text)) << text;
    }
    // Punctuation, symbols, emoji, a private-use character and the line separator alone give
    // nothing to speak.
    for (const char* text : {"", " \n", "。！？…", "，、；：“”《》", "😀🎉👍🏽", "★☆→©®™", "#$%&*+=@~", "×÷",
                             "\uFF01\uFF1F", "\uE000", "\u2028"}) {
        EXPECT_FALSE(HasSomethingToSpeak(text)) << text;
    }
}

TEST(SpeechRequest, LimitCountsCharactersNotBytes) {
    // Ten Hanzi are thirty bytes.
    const std::string tenHanzi =
        "%E4%BD%A0%E4%BD%A0%E4%BD%A0%E4%BD%A0%E4%BD%A0%E4%BD%A0%E4%BD%A0%E4%BD%A0%E4%BD%A0%E4%BD%A0";
    EXPECT_EQ(Refusal("sex=201&speed=0&ment=" + tenHanzi), "");
    // One more letter makes eleven characters, which is over the limit.
    EXPECT_NE(Refusal("sex=201&speed=0&ment=" + tenHanzi + "a"), "");
}

// What the client does with the page: the text between the first occurrences of the two markers.
std::string CutAddress(const std::string& page) {
    const std::string left = "Products/MediaPlayer/' src='";
    const size_t a = page.find(left);
    const size_t b = page.find("' width='0' height='0' autostart");
    // Returns empty if either marker is missing, or if the closing marker starts before the
    // opening one ends.
    if (a == std::string::npos || b == std::string::npos || b < a + left.size()) return "";
    return page.substr(a + left.size(), b - a - left.size());
}

TEST(Pages, MarkersFrameExactlyTheAddress) {
    const std::string address = "http://tts.morvast.example/audio/0123456789abcdef0123456789abcdef.mp3";
    EXPECT_EQ(CutAddress(AnswerPage(address)), address);
}

TEST(Pages, ErrorPageHasNoAddressAndEscapesItsMessage) {
    const std::string page = ErrorPage(400, "<b>'x' & \"y\"</b>");
    EXPECT_EQ(CutAddress(page), "");
    // <, >, ', & and " are escaped as HTML entities.
    EXPECT_NE(page.find("&lt;b&gt;&#39;x&#39; &amp; &quot;y&quot;&lt;/b&gt;"), std::string::npos);
    EXPECT_NE(page.find("400"), std::string::npos);
}

// A port in the host value wins, so "localhost:9" with port 80 gives :9. With no port in the host,
// the given port is appended unless it is 80. An IPv6 literal keeps its brackets. An empty host, a
// quote, a space, '@', '/', an empty or bad port, or unbalanced brackets all give nullopt.
TEST(Pages, AudioAddressFollowsTheHostTheClientUsed) {
    const std::string id = "0123456789abcdef0123456789abcdef";
    struct Case {
        std::string host;
        int port;
        std::optional<std::string> address;
    };
    const Case cases[] = {
        {"tts.morvast.example", 80, "http://tts.morvast.example/audio/" + id + ".mp3"},
        {"tts.morvast.example", 8080, "http://tts.morvast.example:8080/audio/" + id + ".mp3"},
        {"127.0.0.1:41234", 41234, "http://127.0.0.1:41234/audio/" + id + ".mp3"},
        {"localhost:9", 80, "http://localhost:9/audio/" + id + ".mp3"},
        {"[::1]:8080", 8080, "http://[::1]:8080/audio/" + id + ".mp3"},
        {"[::1]", 81, "http://[::1]:81/audio/" + id + ".mp3"},
        {"", 80, std::nullopt},
        {"a'b", 80, std::nullopt},  // would break out of the quoted address
        {"a b", 80, std::nullopt},
        {"host:", 80, std::nullopt},
        {"host:8x", 80, std::nullopt},
        {"host:123456", 80, std::nullopt},
        {":80", 80, std::nullopt},
        {"[::1", 80, std::nullopt},
        {"[]", 80, std::nullopt},
        {"[::1]x", 80, std::nullopt},
        {"[::1]:", 80, std::nullopt},
        {"[a'b]", 80, std::nullopt},
        {"user@host", 80, std::nullopt},
        {"host/path", 80, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(AudioAddress(c.host, c.port, id), c.address) << c.host;
}

std::vector<std::string> UnitsOf(std::string_view text, size_t most) {
    std::vector<std::string> units;
    // Flattens the units of all pieces, in order, into one list.
    for (const TextPiece& piece : CutIntoPieces(text, most)) {
        for (const SpokenUnit& unit : piece.units) units.push_back(unit.text);
    }
    return units;
}

TEST(TextPieces, CutAtSentenceEndsThenClausesThenAnywhere) {
    using Units = std::vector<std::string>;
    struct Case {
        std::string text;
        size_t most;
        Units units;
    };
    // Sentence ends (。！？, or . ! ? followed by a space) are cut first, then clause marks such as
    // ；…，、, then anywhere at the limit. A closing quote stays with its sentence end. The dot in
    // 3.5 is no sentence end, so the cut there falls at the limit of 4. A line end closes a unit.
    // Leading blank lines are dropped and later blank lines stay with the unit before them. Text
    // with nothing but blanks gives no units.
    const Case cases[] = {
        {"", 200, {}},
        {"今天。明天！后天？", 200, {"今天。", "明天！", "后天？"}},
        {"今天；明天…后天", 3, {"今天；", "明天…", "后天"}},
        {"Go. Now! Why? Ok;", 6, {"Go. ", "Now! ", "Why? ", "Ok;"}},
        {"一二三，四五六、七八九。", 5, {"一二三，", "四五六、", "七八九。"}},  // a long sentence at its commas
        {"一二三四五六七", 3, {"一二三", "四五六", "七"}},                      // a long clause anywhere
        {"他说“好。”走了。", 6, {"他说“好。”", "走了。"}},                      // the closing mark stays
        {"价格3.5元。", 4, {"价格3.", "5元。"}},                                // no sentence end inside a number
        {"第一行\n第二行\r\n", 5, {"第一行\n", "第二行\r\n"}},
        {"\n\n好。\n \u3000\n", 200, {"好。\n \u3000\n"}},
        {"好。\n\n\n坏。", 200, {"好。\n\n\n", "坏。"}},  // blank lines stay with the text before them
        {" \n\u3000", 200, {}},                           // blank: nothing to speak
        {"😀😀😀", 2, {"😀😀", "😀"}},                          // never inside a code point
    };
    for (const Case& c : cases) EXPECT_EQ(UnitsOf(c.text, c.most), c.units) << c.text << " / " << c.most;
}

TEST(TextPieces, UnitsKnowWhereSentencesAndParagraphsBegin) {
    std::vector<std::tuple<std::string, bool, bool>> seen;
    // With a limit of 5, 一二三，四五六。 is split at its comma, so 四五六。 continues that sentence. 七。
    // starts a new sentence. 八。 starts a paragraph because a blank line comes before it. The first
    // unit starts both a sentence and a paragraph.
    for (const TextPiece& piece : CutIntoPieces("一二三，四五六。七。\n\n八。", 5)) {
        for (const SpokenUnit& unit : piece.units)
            seen.emplace_back(unit.text, unit.startsSentence, unit.startsParagraph);
    }
    const std::vector<std::tuple<std::string, bool, bool>> expected = {
        {"一二三，", true, true}, {"四五六。", false, false}, {"七。\n\n", true, false}, {"八。", true, true}};
    EXPECT_EQ(seen, expected);
}

// Every seventh sentence opens with a long run that has no punctuation, every third has a number,
// and every fiftieth ends its line.
std::string LongText(int sentences) {
    std::string text;
    for (int i = 0; i < sentences; ++i) {
        text += i % 7 == 0 ? "这是一个没有标点而且非常非常长的句子它一直说下去一直说下去一直说下去" : "今天天气很好，";
        text += i % 3 == 0 ? "我们去公园" + std::to_string(i) + "次。" : "他说：“走吧！”";
        if (i % 50 == 49) text += "\n";
    }
    return text;
}

TEST(TextPieces, LongTextGivesBoundedPiecesThatJoinBackIntoIt) {
    const std::string text = LongText(400);
    // SplitIntoPieces takes no limit argument here, and the test expects each piece to be at most
    // 200 code points.
    const auto pieces = SplitIntoPieces(text);
    std::string joined;
    for (const std::string& piece : pieces) {
        const auto chars = CountUtf8CodePoints(piece);
        ASSERT_TRUE(chars) << piece;  // whole code points only
        EXPECT_LE(*chars, 200u);
        joined += piece;
    }
    EXPECT_EQ(joined, text);
    // Fewer pieces than the 400 sentences shows that short sentences are gathered together.
    EXPECT_LT(pieces.size(), 400u) << "sentences are gathered into pieces";
}

// An edit near the start must leave the rest of the text cut as before, or every later piece
// misses the cache.
TEST(TextPieces, AnEditMovesNoPieceEndFarFromIt) {
    const std::string text = LongText(400);
    const std::string sentence = "我们去公园3次。";
    for (const std::string& replacement : {std::string("我们一起去了那个很大的公园3次。"), std::string("去。"),
                                           std::string("我们去公园3次。今天也去。")}) {
        std::string edited = text;
        // The sentence first occurs at i = 3, near the start. The replacements lengthen it,
        // shorten it, or add a sentence after it.
        edited.replace(edited.find(sentence), sentence.size(), replacement);
        const auto before = SplitIntoPieces(text);
        const auto after = SplitIntoPieces(edited);
        size_t same = 0;
        // Counts how many pieces match, comparing from the last piece backwards.
        while (same < before.size() && same < after.size() &&
               before[before.size() - 1 - same] == after[after.size() - 1 - same]) {
            ++same;
        }
        // The edit is in the first few pieces; at most a few more are cut differently.
        EXPECT_GE(same + 8, before.size()) << replacement;
    }
}

TEST(TextPieces, PauseAfterASentenceOnly) {
    using std::chrono::milliseconds;
    // The pause is 240 ms after a sentence end, even with a closing quote or trailing space, and
    // after a line end. It is 0 after a comma, after text with no punctuation, and for empty text.
    EXPECT_EQ(PauseAfter("好。"), milliseconds(240));
    EXPECT_EQ(PauseAfter("好！”"), milliseconds(240));
    EXPECT_EQ(PauseAfter("Good. "), milliseconds(240));
    EXPECT_EQ(PauseAfter("好\n"), milliseconds(240));
    EXPECT_EQ(PauseAfter("好，"), milliseconds(0));
    EXPECT_EQ(PauseAfter("一二三"), milliseconds(0));
    EXPECT_EQ(PauseAfter(""), milliseconds(0));
}

}  // namespace
