/*
 * Unit tests for the operator-facing pieces of the service: client addresses and which forwarding
 * fronts are trusted, the API key file and bearer check, OpenAI-style speech requests and their
 * error bodies, the streamed WAV header, the metrics text and the home page form. Each test calls
 * free functions or small value types directly with literal inputs, so no server runs. Only
 * ApiKeys::Load touches the file system, on a path expected not to exist.
 */
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "answers/ApiKeys.h"
#include "base/ClientAddress.h"
#include "answers/HomePage.h"
#include "base/Metrics.h"
#include "answers/OpenAiSpeech.h"
#include "answers/WavHeader.h"

namespace {

// value() throws std::bad_optional_access when the text does not parse, which gtest reports as a
// failure of the calling test, so only well-formed literals belong here.
IpAddress Ip(const char* text) { return ParseIpAddress(text).value(); }

TEST(ClientAddress, ParsesAndFormatsBothFamilies) {
    EXPECT_EQ(FormatIpAddress(Ip("10.1.2.3")), "10.1.2.3");
    // An IPv4-mapped IPv6 address formats as plain dotted IPv4, so both spellings of one host
    // print alike.
    EXPECT_EQ(FormatIpAddress(Ip("::ffff:10.1.2.3")), "10.1.2.3");
    EXPECT_EQ(FormatIpAddress(Ip("2001:db8::1")), "2001:db8::1");
    // Refused: too few or too many octets, an octet over 255, a leading space, a name, two "::"
    // and a network suffix.
    for (const char* bad : {"", "10.1.2", "10.1.2.3.4", "10.1.2.256", " 10.1.2.3", "host", "1::2::3", "10.1.2.3/8"})
        EXPECT_FALSE(ParseIpAddress(bad)) << bad;
}

TEST(ClientAddress, LoopbackIsAnyOf127AndTheIpv6One) {
    EXPECT_TRUE(IsLoopback(Ip("127.0.0.1")));
    EXPECT_TRUE(IsLoopback(Ip("127.9.9.9")));
    EXPECT_TRUE(IsLoopback(Ip("::1")));
    EXPECT_TRUE(IsLoopback(Ip("::ffff:127.0.0.1")));
    EXPECT_FALSE(IsLoopback(Ip("128.0.0.1")));
    EXPECT_FALSE(IsLoopback(Ip("::2")));
}

TEST(ClientAddress, TrustedFrontsMatchAddressesAndNetworks) {
    const auto fronts = TrustedFronts::Parse("10.0.0.7, 192.168.4.0/22,fd00::/8");
    ASSERT_TRUE(fronts);
    struct Case {
        const char* address;
        bool trusted;
    };
    for (const Case c :
         {Case{"10.0.0.7", true}, Case{"10.0.0.8", false}, Case{"192.168.4.1", true}, Case{"192.168.7.255", true},
          Case{"192.168.8.0", false}, Case{"fd12::1", true}, Case{"fe80::1", false}, Case{"127.0.0.1", false}}) {
        EXPECT_EQ(fronts->Contains(Ip(c.address)), c.trusted) << c.address;
    }
    EXPECT_TRUE(TrustedFronts::Parse("0.0.0.0/0")->Contains(Ip("8.8.8.8")));
    // Refused: empty, a lone or trailing comma, a prefix over 32 or 128, a missing or non-numeric
    // prefix, and a name.
    for (const char* bad : {"", ",", "10.0.0.1,", "10.0.0.0/33", "fd00::/129", "10.0.0.0/", "10.0.0.0/x", "name"})
        EXPECT_FALSE(TrustedFronts::Parse(bad)) << bad;
}

TEST(ClientAddress, HeaderCountsOnlyFromATrustedFront) {
    const TrustedFronts fronts = *TrustedFronts::Parse("127.0.0.1");
    // The header's address replaces the peer only when the peer is a trusted front and the header
    // parses; an absent or unparsable header leaves the peer.
    EXPECT_EQ(ClientOf(Ip("127.0.0.1"), "203.0.113.9", fronts), Ip("203.0.113.9"));
    EXPECT_EQ(ClientOf(Ip("127.0.0.1"), std::nullopt, fronts), Ip("127.0.0.1"));
    EXPECT_EQ(ClientOf(Ip("127.0.0.1"), "not an address", fronts), Ip("127.0.0.1"));
    // Anyone else naming an address names only themselves.
    EXPECT_EQ(ClientOf(Ip("198.51.100.2"), "203.0.113.9", fronts), Ip("198.51.100.2"));
    // A default-constructed TrustedFronts trusts nobody, so even a loopback peer's header is
    // ignored.
    EXPECT_EQ(ClientOf(Ip("127.0.0.1"), "203.0.113.9", TrustedFronts()), Ip("127.0.0.1"));
}

TEST(ClientAddress, OperatorPagesAreForLoopbackAndFronts) {
    const TrustedFronts fronts = *TrustedFronts::Parse("10.0.0.0/24");
    EXPECT_TRUE(MayReadOperatorPages(Ip("127.0.0.1"), fronts));
    EXPECT_TRUE(MayReadOperatorPages(Ip("::1"), fronts));
    EXPECT_TRUE(MayReadOperatorPages(Ip("10.0.0.5"), fronts));
    EXPECT_FALSE(MayReadOperatorPages(Ip("10.0.1.5"), fronts));
}

TEST(ApiKeys, AdmitsOnlyListedBearerKeys) {
    std::string error;
    // One key per line: lines starting with # are skipped as comments, blank lines are skipped,
    // and surrounding spaces and a trailing CR are trimmed.
    const auto keys = ApiKeys::Parse("# keys for the chat front end\nsk-one\n\n  sk-two \r\n", error);
    ASSERT_TRUE(keys) << error;
    EXPECT_TRUE(keys->Admits("Bearer sk-one"));
    // The scheme word matches in any case, and extra spaces around the key are tolerated.
    EXPECT_TRUE(keys->Admits("bearer sk-two"));
    EXPECT_TRUE(keys->Admits("Bearer  sk-two "));
    // Only whole keys match: a prefix or extension of a key, another scheme, a bare key or comment
    // text are all refused.
    for (const char* refused : {"", "Bearer", "Bearer ", "Bearer sk-on", "Bearer sk-one1", "Basic sk-one", "sk-one",
                                "Bearer # keys for the chat front end"})
        EXPECT_FALSE(keys->Admits(std::string_view(refused))) << refused;
    // A request with no Authorization header at all is refused.
    EXPECT_FALSE(keys->Admits(std::nullopt));
}

TEST(ApiKeys, RefusesAFileWithoutKeysOrWithSpacesInOne) {
    std::string error;
    EXPECT_FALSE(ApiKeys::Parse("", error));
    EXPECT_EQ(error, "no API key");
    // A file of only comments and blank lines has no key and fails the same way as an empty one.
    EXPECT_FALSE(ApiKeys::Parse("# only a comment\n\n", error));
    EXPECT_FALSE(ApiKeys::Parse("sk one\n", error));
    EXPECT_EQ(error, "an API key holds a space or a control character");
    // The error names the path that could not be read.
    EXPECT_FALSE(ApiKeys::Load("/nonexistent/keys", error));
    EXPECT_EQ(error, "cannot read the API key file /nonexistent/keys");
}

// On a refusal the message is recorded as a failure, and std::get then throws
// std::bad_variant_access, so a refused body never passes as a default request.
OpenAiSpeechRequest Parsed(std::string_view body, size_t maxChars = 20) {
    auto parsed = ParseOpenAiSpeech(body, maxChars);
    if (const auto* error = std::get_if<ApiError>(&parsed)) ADD_FAILURE() << error->message;
    return std::get<OpenAiSpeechRequest>(parsed);
}

TEST(OpenAiSpeech, ReadsTheFieldsWithTheirDefaults) {
    const auto plain = Parsed(R"({"model":"tts-1","input":"你好","voice":"alloy"})");
    EXPECT_EQ(plain.text, "你好");
    // Voice "alloy" maps to the Mandarin pinyin voice; format defaults to MP3 and speed 1 to 175
    // words per minute.
    EXPECT_EQ(plain.voice, "cmn-latn-pinyin");
    EXPECT_EQ(plain.format, AudioFormat::Mp3);
    EXPECT_EQ(plain.wordsPerMinute, 175);
    const auto full = Parsed(
        R"({"model":"tarvinel-cmn","input":"\u4f60\u597d","voice":"cmn","response_format":"wav","speed":4,"instructions":"x"})");
    EXPECT_EQ(full.text, "你好");
    EXPECT_EQ(full.format, AudioFormat::Wav);
    EXPECT_EQ(full.wordsPerMinute, 450);
}

TEST(OpenAiSpeech, SpeedSpansTheEngineRateAndKeepsItsOrder) {
    // Speeds 0.25 to 4 map onto 80 to 450 words per minute with 1.0 at 175, strictly increasing on
    // both sides of 1.
    EXPECT_EQ(WordsPerMinuteForSpeed(0.25), 80);
    EXPECT_EQ(WordsPerMinuteForSpeed(1.0), 175);
    EXPECT_EQ(WordsPerMinuteForSpeed(4.0), 450);
    EXPECT_LT(WordsPerMinuteForSpeed(0.5), WordsPerMinuteForSpeed(0.6));
    EXPECT_LT(WordsPerMinuteForSpeed(0.9), 175);
    EXPECT_GT(WordsPerMinuteForSpeed(1.1), 175);
    EXPECT_LT(WordsPerMinuteForSpeed(3.0), WordsPerMinuteForSpeed(3.5));
}

TEST(OpenAiSpeech, RefusesWhatItCannotHonourNamingTheField) {
    struct Case {
        const char* body;
        const char* param;
    };
    // Twenty-one ASCII characters against a limit of 20.
    const std::string tooLong = R"({"model":"tts-1","voice":"alloy","input":")" + std::string(21, 'a') + "\"}";
    for (const Case c : {
             // An empty param marks a failure of the whole body: not JSON, not an object, trailing
             // text, invalid UTF-8, or arrays nested five deep. The others name the field: voice
             // matches case-sensitively, whitespace-only input including U+3000 counts as empty,
             // NUL is refused, and speed must be a number from 0.25 to 4.
             Case{"", ""},
             Case{"{", ""},
             Case{"[]", ""},
             Case{R"({"model":"tts-1","voice":"alloy","input":"a"} x)", ""},
             Case{R"({"model":"tts-1","voice":"alloy","input":"\xff"})", ""},  // invalid UTF-8
             Case{R"({"model":"tts-1","voice":"alloy","input":"a","x":[[[[[1]]]]]})", ""},
             Case{R"({"voice":"alloy","input":"a"})", "model"},
             Case{R"({"model":"whisper-1","voice":"alloy","input":"a"})", "model"},
             Case{R"({"model":1,"voice":"alloy","input":"a"})", "model"},
             Case{R"({"model":"tts-1","input":"a"})", "voice"},
             Case{R"({"model":"tts-1","voice":"Alloy","input":"a"})", "voice"},
             Case{R"({"model":"tts-1","voice":"alloy"})", "input"},
             Case{R"({"model":"tts-1","voice":"alloy","input":""})", "input"},
             Case{R"({"model":"tts-1","voice":"alloy","input":" \n\u3000"})", "input"},
             Case{R"({"model":"tts-1","voice":"alloy","input":"a\u0000b"})", "input"},
             Case{R"({"model":"tts-1","voice":"alloy","input":42})", "input"},
             Case{tooLong.c_str(), "input"},
             Case{R"({"model":"tts-1","voice":"alloy","input":"a","response_format":"opus"})", "response_format"},
             Case{R"({"model":"tts-1","voice":"alloy","input":"a","response_format":null})", "response_format"},
             Case{R"({"model":"tts-1","voice":"alloy","input":"a","speed":0.24})", "speed"},
             Case{R"({"model":"tts-1","voice":"alloy","input":"a","speed":4.01})", "speed"},
             Case{R"({"model":"tts-1","voice":"alloy","input":"a","speed":"1"})", "speed"},
         }) {
        const auto parsed = ParseOpenAiSpeech(c.body, 20);
        const auto* error = std::get_if<ApiError>(&parsed);
        ASSERT_TRUE(error) << c.body;
        // Every refusal here is HTTP 400 and carries a message.
        EXPECT_EQ(error->status, 400) << c.body;
        EXPECT_EQ(error->param, c.param) << c.body;
        EXPECT_FALSE(error->message.empty());
    }
    // Twenty Hanzi are 20 characters, not 60 bytes.
    EXPECT_EQ(
        Parsed(R"({"model":"tts-1","voice":"alloy","input":"一二三四五六七八九十一二三四五六七八九十"})").text.size(),
        60u);
}

TEST(OpenAiSpeech, ErrorsHaveTheApiShape) {
    ApiError error;
    error.message = "The input is empty.";
    error.param = "input";
    // The body takes the API's error shape: type invalid_request_error, and code null when none is
    // set.
    EXPECT_EQ(
        ApiErrorJson(error),
        R"({"error":{"message":"The input is empty.","type":"invalid_request_error","param":"input","code":null}})");
    // A wrong key is 401 with param null and code invalid_api_key.
    const ApiError wrongKey = WrongKeyError();
    EXPECT_EQ(wrongKey.status, 401);
    EXPECT_NE(ApiErrorJson(wrongKey).find(R"("param":null,"code":"invalid_api_key")"), std::string::npos);
}

TEST(OpenAiSpeech, ModelsListEveryAcceptedModel) {
    // The list is fixed, in this order, with created 0 for every model.
    EXPECT_EQ(ModelsJson(), R"({"object":"list","data":[)"
                            R"({"id":"tarvinel-cmn","object":"model","created":0,"owned_by":"tarvinel"},)"
                            R"({"id":"tts-1","object":"model","created":0,"owned_by":"tarvinel"},)"
                            R"({"id":"tts-1-hd","object":"model","created":0,"owned_by":"tarvinel"},)"
                            R"({"id":"gpt-4o-mini-tts","object":"model","created":0,"owned_by":"tarvinel"}]})");
}

TEST(WavHeader, DescribesSixteenBitMonoOfUnknownLength) {
    // 44 bytes with both sizes 0xFFFFFFFF since the length is unknown; the fmt chunk holds PCM
    // format 1, one channel, 22050 Hz (0x5622), byte rate 44100 (0xAC44, two bytes per sample),
    // block align 2 and 16 bits.
    const std::string header = StreamedWavHeader(22050);
    EXPECT_EQ(header,
              std::string("RIFF\xff\xff\xff\xffWAVEfmt \x10\0\0\0\x01\0\x01\0\x22\x56\0\0\x44\xac\0\0\x02\0\x10\0"
                          "data\xff\xff\xff\xff",
                          44));
}

TEST(Metrics, RendersEveryFamilyWithItsCounts) {
    Metrics metrics;
    // 200, 400 and 503 each have a series, 400 printed even at zero; 418 falls into "other".
    metrics.CountAnswer(200);
    metrics.CountAnswer(200);
    metrics.CountAnswer(503);
    metrics.CountAnswer(418);
    metrics.characters += 12;
    // Kept as milliseconds and rendered in seconds: 2500 becomes 2.5.
    metrics.audioMilliseconds += 2500;
    // Buckets are cumulative and include their bound: 0.001 counts in le=0.001 and above, 0.3 only
    // in +Inf, and the sum is 0.301.
    metrics.synthesisPerCharacter.Observe(0.001);
    metrics.synthesisPerCharacter.Observe(0.3);
    // Gauges are callbacks read when Render runs.
    metrics.gauges.jobsRunning = [] { return size_t{2}; };
    const std::string text = metrics.Render();
    for (const char* line : {
             "# TYPE tarvinel_requests_total counter\n",
             "tarvinel_requests_total{outcome=\"200\"} 2\n",
             "tarvinel_requests_total{outcome=\"503\"} 1\n",
             "tarvinel_requests_total{outcome=\"400\"} 0\n",
             "tarvinel_requests_total{outcome=\"other\"} 1\n",
             "tarvinel_jobs_running 2\n",
             "tarvinel_characters_total 12\n",
             "tarvinel_audio_seconds_total 2.5\n",
             "tarvinel_synthesis_seconds_per_character_bucket{le=\"0.0005\"} 0\n",
             "tarvinel_synthesis_seconds_per_character_bucket{le=\"0.001\"} 1\n",
             "tarvinel_synthesis_seconds_per_character_bucket{le=\"0.1\"} 1\n",
             "tarvinel_synthesis_seconds_per_character_bucket{le=\"+Inf\"} 2\n",
             "tarvinel_synthesis_seconds_per_character_sum 0.301\n",
             "tarvinel_synthesis_seconds_per_character_count 2\n",
             "tarvinel_first_byte_seconds_count 0\n",
         }) {
        EXPECT_NE(text.find(line), std::string::npos) << line;
    }
    // Not set, so not claimed to be zero.
    EXPECT_EQ(text.find("tarvinel_jobs_waiting"), std::string::npos);
    // The cache series is left out too when nothing counts it, while the first-byte histogram
    // prints with count 0.
    EXPECT_EQ(text.find("tarvinel_cache_hits_total"), std::string::npos);
}

}  // namespace

namespace {

// The page is self-contained: a form posting field "input" to /, an empty result section and no
// unfilled {{ placeholders.
TEST(HomePage, IsOneFileThatWorksAsAPlainForm) {
    const std::string page = HomePage();
    EXPECT_NE(page.find("<form method=\"post\" action=\"/\">"), std::string::npos);
    EXPECT_NE(page.find("name=\"input\""), std::string::npos);
    EXPECT_NE(page.find(">开始生成</button>"), std::string::npos);
    EXPECT_NE(page.find("<section id=\"result\"></section>"), std::string::npos);
    EXPECT_EQ(page.find("{{"), std::string::npos);
    // Nothing is loaded from elsewhere.
    EXPECT_EQ(page.find("src="), std::string::npos);
    EXPECT_EQ(page.find("http"), std::string::npos);
}

TEST(HomePage, TheAnswerHoldsTheTextEscapedAndTheResult) {
    const std::string start = HomePageStart("<b>你好</b>");
    // The text is HTML-escaped into the textarea.
    EXPECT_NE(start.find(">&lt;b&gt;你好&lt;/b&gt;</textarea>"), std::string::npos);
    // The second argument decides whether a subtitle link follows the audio; HomePageEnd begins
    // with the result it is given.
    const std::string end = HomePageEnd(AudioResult("0123456789abcdef0123456789abcdef", false));
    EXPECT_TRUE(
        end.starts_with("<audio controls preload=\"metadata\" "
                        "src=\"/audio/0123456789abcdef0123456789abcdef.mp3\"></audio>"));
    EXPECT_EQ(end.find(".srt"), std::string::npos);
    EXPECT_NE(AudioResult("0123456789abcdef0123456789abcdef", true).find("0123456789abcdef0123456789abcdef.srt"),
              std::string::npos);
    // HomePageWith(text, result) is HomePageStart(text) followed by HomePageEnd(result), and
    // MessageResult escapes its message into a failure paragraph.
    EXPECT_EQ(HomePageWith("a", MessageResult("<x>")), start.substr(0, start.find("&lt;b")) + "a" +
                                                           start.substr(start.find("</textarea>")) +
                                                           HomePageEnd("<p class=\"failure\">&lt;x&gt;</p>"));
}

TEST(HomePage, ReadsTheFormField) {
    // Form encoding: + is a space, %-escapes decode to UTF-8, other fields are ignored; "你好 a" is
    // 4 characters, within the limit of 5.
    const auto text = ParseHomeForm("x=1&input=%E4%BD%A0%E5%A5%BD+a&y=", 5);
    ASSERT_TRUE(std::holds_alternative<std::string>(text));
    EXPECT_EQ(std::get<std::string>(text), "你好 a");
    struct Case {
        const char* body;
        const char* message;
    };
    for (const Case c : {
             // A missing field, a field without "=", or whitespace-only text (U+3000 and newline
             // included) all ask for input; the remaining cases cover a repeated field, cut UTF-8,
             // a bad escape, NUL, and a length message giving the count and the limit.
             Case{"", "请输入要朗读的文字。"},
             Case{"input", "请输入要朗读的文字。"},
             Case{"input=", "请输入要朗读的文字。"},
             Case{"input=+%E3%80%80%0A", "请输入要朗读的文字。"},
             Case{"input=a&input=b", "表单中的文字重复了。"},
             Case{"input=%E4%BD", "文字不是有效的 UTF-8 编码。"},
             Case{"input=%G1", "表单的编码有误。"},
             Case{"input=a%00b", "文字中含有空字符 (NUL)。"},
             Case{"input=123456", "文字太长：共 6 个字符，最多 5 个。"},
         }) {
        const auto parsed = ParseHomeForm(c.body, 5);
        ASSERT_TRUE(std::holds_alternative<HomeFormError>(parsed)) << c.body;
        EXPECT_EQ(std::get<HomeFormError>(parsed).message, c.message) << c.body;
    }
}

}  // namespace
