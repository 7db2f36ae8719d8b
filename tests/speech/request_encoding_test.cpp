/*
 * Checks the request text conversions: URL-encoding of code page 936 text as UTF-8 percent
 * escapes, the ANSI, UTF-16 and UTF-8 converters that carry a terminating zero unit, and the
 * lower-level MultiByteToUtf16 and Utf16ToMultiByte calls. The table-driven cases pin each edge:
 * empty versus absent input, reserved characters, cut-off double-byte characters and surrogates.
 * The last test reads a reference file of every single byte and lead/trail pair and compares each
 * conversion with it, so any change to the code page table shows up as a mismatch.
 */
#include "speech/RequestEncoding.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "util/CodePage.h"

namespace {

// Every byte that is not an ASCII letter or digit is escaped, including -._~. Double-byte input is
// first converted to UTF-8, so one two-byte character becomes three escapes.
TEST(RequestEncodingTest, UrlEncodeTable) {
    struct Case {
        Text in;
        const char* out;
    } cases[] = {
        {"", ""},
        {Text(), ""},
        {"abcXYZ019", "abcXYZ019"},
        {"a b", "a%20b"},
        {"1+1=2", "1%2B1%3D2"},
        {"x.y", "x%2Ey"},
        {"-._~", "%2D%2E%5F%7E"},
        {"\xC4\xE3", "%E4%BD%A0"},  // 你
        {"\r\n\t", "%0D%0A%09"},
        {"\xC4\xE3\xBA\xC3\xA3\xAC\xCA\xC0\xBD\xE7", "%E4%BD%A0%E5%A5%BD%EF%BC%8C%E4%B8%96%E7%95%8C"},  // 你好，世界
        {"\x80", "%E2%82%AC"},
        {"\xFF", "%EF%A3%B5"},  // U+F8F5, as Windows converts it
        {"a\xC4", "a%3F"},      // a cut-off character becomes "?"
    };
    for (const auto& c : cases) EXPECT_EQ(UrlEncodeUtf8(c.in).Str(), c.out) << c.in.Str();
    // Empty input gives absent text, not present empty text, even though its Str() compares equal
    // to "" in the table above.
    EXPECT_TRUE(UrlEncodeUtf8("").IsAbsent());
}

// Each converter appends a terminating zero unit, which is two bytes in UTF-16 and one in UTF-8.
// So "ab" becomes six UTF-16 bytes, and empty input still gives the terminator alone.
TEST(RequestEncodingTest, ConversionsKeepTheTerminator) {
    EXPECT_EQ(AnsiToUtf16("ab"), (Bytes{0x61, 0, 0x62, 0, 0, 0}));
    EXPECT_EQ(Utf16ToUtf8(Bytes{0x61, 0, 0x62, 0, 0, 0}), (Bytes{0x61, 0x62, 0}));
    EXPECT_EQ(AnsiToUtf16(""), (Bytes{0, 0}));
    EXPECT_EQ(AnsiToUtf8(""), (Bytes{0}));
    EXPECT_EQ(AnsiToUtf8("\xC4\xE3"), (Bytes{0xE4, 0xBD, 0xA0, 0}));
    // Units after an inner zero unit are counted but not converted; the rest stays zero.
    EXPECT_EQ(Utf16ToUtf8(Bytes{0x61, 0, 0, 0, 0x62, 0}), (Bytes{0x61, 0, 0}));
    // Without a zero unit the counted units are converted, never read past.
    EXPECT_EQ(Utf16ToUtf8(Bytes{0x61, 0, 0x62, 0}), (Bytes{0x61, 0x62}));
    // Empty input has no unit to convert and no terminator to copy, so the result is empty.
    EXPECT_TRUE(Utf16ToUtf8(Bytes()).Empty());
    // A surrogate pair is one character; an unpaired surrogate becomes U+FFFD.
    EXPECT_EQ(Utf16ToUtf8(Bytes{0x3D, 0xD8, 0x00, 0xDE, 0, 0}), (Bytes{0xF0, 0x9F, 0x98, 0x80, 0}));
    // A low surrogate 0xDE00 followed by a high one 0xD83D forms no pair in this order, so each
    // becomes its own three-byte replacement.
    EXPECT_EQ(Utf16ToUtf8(Bytes{0x00, 0xDE, 0x3D, 0xD8, 0, 0}), (Bytes{0xEF, 0xBF, 0xBD, 0xEF, 0xBF, 0xBD, 0}));
}

// With a negative length the input is read up to and including its zero, so "ab" counts 3 units.
// With the explicit length 2 no terminator is counted. A null output with capacity 0 asks only for
// the size. A buffer too small, a zero length or a null input gives 0.
TEST(CodePageTest, CapacityAndLengthConventions) {
    char16_t buf[8] = {};
    EXPECT_EQ(MultiByteToUtf16(kCodePageGbk, "ab", -1, nullptr, 0), 3);
    EXPECT_EQ(MultiByteToUtf16(kCodePageGbk, "ab", 2, nullptr, 0), 2);
    EXPECT_EQ(MultiByteToUtf16(kCodePageGbk, "ab", -1, buf, 2), 0);  // too small
    EXPECT_EQ(MultiByteToUtf16(kCodePageGbk, "ab", 0, buf, 8), 0);
    EXPECT_EQ(MultiByteToUtf16(kCodePageGbk, nullptr, -1, buf, 8), 0);
    EXPECT_EQ(MultiByteToUtf16(kCodePageGbk, "ab", -1, buf, 8), 3);
    EXPECT_EQ(std::u16string(buf), u"ab");
    char out[8] = {};
    // The lone high surrogate 0xD800 becomes the three-byte replacement; with x and the terminator
    // the count is 5.
    EXPECT_EQ(Utf16ToMultiByte(kCodePageUtf8, u"\xD800x", -1, out, 8), 5);  // a lone surrogate
    EXPECT_STREQ(out, "\xEF\xBF\xBDx");
    EXPECT_EQ(Utf16ToMultiByte(kCodePageGbk, u"\u4F60", -1, out, 8), 3);
    EXPECT_STREQ(out, "\xC4\xE3");
}

// Every byte and lead/trail pair against what the Windows conversion gives (tests/data).
TEST(CodePageTest, MatchesTheWindowsTableForEveryPair) {
    std::ifstream table(TARVINEL_CP936_TABLE);
    ASSERT_TRUE(table) << "no table at " << TARVINEL_CP936_TABLE;
    std::string line;
    int checked = 0, mismatches = 0;
    // Each data line holds the source bytes in hex, a space, then the expected UTF-16 unit in hex.
    // Lines starting with # are skipped, and so are rows whose unit is ----, which have no
    // mapping.
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#') continue;
        size_t space = line.find(' ');
        std::string hex = line.substr(0, space), unit = line.substr(space + 1);
        if (unit == "----") continue;
        std::string bytes;
        for (size_t i = 0; i < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
        char16_t out[4] = {};
        // The length is given explicitly, so no terminator is counted: exactly one unit must come
        // out, and zero or two units count as a mismatch.
        int n = MultiByteToUtf16(kCodePageGbk, bytes.data(), static_cast<int>(bytes.size()), out, 4);
        auto expected = static_cast<char16_t>(std::stoi(unit, nullptr, 16));
        if (n != 1 || out[0] != expected) {
            // Only the first ten mismatches are reported, but all are counted.
            if (++mismatches <= 10)
                ADD_FAILURE() << hex << ": expected " << unit << ", got " << std::hex << static_cast<int>(out[0])
                              << " (" << n << " units)";
        }
        checked++;
    }
    EXPECT_EQ(mismatches, 0);
    // The lower bound keeps a truncated or mostly skipped table from passing with nothing checked.
    EXPECT_GT(checked, 24000);
}

}  // namespace
