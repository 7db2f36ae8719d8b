/*
 * Builds an ID3v2.3 tag as one byte string. Each frame helper fills a body and wraps it with
 * Frame, which puts the four-letter id, the body's size as four big-endian bytes and two zero flag
 * bytes in front. Every text goes through Utf16 with its encoding byte set to 1, except the
 * Latin-1 language code. Id3v23Tag gathers the title, language, lyrics, synced lyrics, chapter and
 * table frames, then prefixes the ten-byte header whose size is sync-safe.
 */
#include "jobs/Id3Tag.h"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "base/Utf8.h"

namespace {

// Low byte first, which matches the FF FE byte order mark written by Utf16.
void AppendUnit(std::string& out, uint16_t unit) {
    out += static_cast<char>(unit & 0xFF);
    out += static_cast<char>(unit >> 8);
}

// Byte order mark, little-endian UTF-16 and, when asked, the two-byte terminator.
std::string Utf16(std::string_view utf8, bool terminated) {
    std::string out = "\xFF\xFE";
    // The input must already be checked UTF-8, since Utf8CodePoints does no checking of its own.
    for (const char32_t point : Utf8CodePoints(utf8)) {
        // Code points past U+FFFF become a surrogate pair: for U+1F600, 0x1F600 - 0x10000 =
        // 0xF600, whose top ten bits give 0xD800 + 0x3D = 0xD83D and whose low ten bits give
        // 0xDC00 + 0x200 = 0xDE00.
        if (point >= 0x10000) {
            AppendUnit(out, static_cast<uint16_t>(0xD800 + ((point - 0x10000) >> 10)));
            AppendUnit(out, static_cast<uint16_t>(0xDC00 + ((point - 0x10000) & 0x3FF)));
        } else {
            AppendUnit(out, static_cast<uint16_t>(point));
        }
    }
    if (terminated) out.append(2, '\0');
    return out;
}

void AppendBigEndian(std::string& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

constexpr char kUtf16 = 1;
constexpr char kLatin1 = 0;
constexpr std::string_view kLanguage = "chi";  // ISO 639-2

std::string Frame(std::string_view id, std::string_view body) {
    std::string frame(id);
    AppendBigEndian(frame, static_cast<uint32_t>(body.size()));
    frame.append(2, '\0');  // no flags
    frame += body;
    return frame;
}

std::string TextFrame(std::string_view id, std::string_view utf8) {
    std::string body(1, kUtf16);
    body += Utf16(utf8, false);
    return Frame(id, body);
}

std::string LanguageFrame() {
    std::string body(1, kLatin1);
    body += kLanguage;
    return Frame("TLAN", body);
}

std::string LyricsFrame(std::string_view text) {
    std::string body(1, kUtf16);
    body += kLanguage;
    body += Utf16("", true);  // no description
    body += Utf16(text, false);
    return Frame("USLT", body);
}

std::string SyncedLyricsFrame(const std::vector<TimedSentence>& sentences) {
    std::string body(1, kUtf16);
    body += kLanguage;
    body += '\x02';  // times in milliseconds
    body += '\x01';  // lyrics
    body += Utf16("", true);
    for (const TimedSentence& sentence : sentences) {
        body += Utf16(sentence.text, true);
        // Each entry is its terminated text followed by a four-byte start time. The fixed width
        // keeps the frame's size the same whatever the times are.
        AppendBigEndian(body, sentence.startMs);
    }
    return Frame("SYLT", body);
}

std::string ChapterId(size_t index) { return "chp" + std::to_string(index); }

// The element id is null-terminated. Start and end are in milliseconds, and the paragraph's title
// is nested inside as a TIT2 subframe.
std::string ChapterFrame(size_t index, const TimedParagraph& paragraph) {
    std::string body = ChapterId(index);
    body += '\0';
    AppendBigEndian(body, paragraph.startMs);
    AppendBigEndian(body, paragraph.endMs);
    AppendBigEndian(body, 0xFFFFFFFF);  // byte offsets unused: the times say it all
    AppendBigEndian(body, 0xFFFFFFFF);
    body += TextFrame("TIT2", paragraph.title);
    return Frame("CHAP", body);
}

// A table names at most 255 entries: more chapters go into tables of tables.
constexpr size_t kMostEntries = 255;

std::string TableFrame(const std::string& id, bool topLevel, const std::vector<std::string>& children) {
    std::string body = id;
    body += '\0';
    // Flag bit 0x02 marks the top-level table and bit 0x01 marks an ordered one. The entry count
    // is a single byte, which is where the 255 limit comes from.
    body += static_cast<char>(topLevel ? 0x03 : 0x01);  // ordered, and top level where it is
    body += static_cast<char>(children.size());
    for (const std::string& child : children) {
        body += child;
        body += '\0';
    }
    return Frame("CTOC", body);
}

// With 600 chapters, toc0 holds chp0 to chp254, toc1 holds chp255 to chp509 and toc2 holds chp510
// to chp599. The top-level "toc" lists toc0 to toc2 and is written ahead of them.
std::string Tables(size_t chapters) {
    std::vector<std::string> ids;
    for (size_t i = 0; i < chapters; ++i) ids.push_back(ChapterId(i));
    if (ids.size() <= kMostEntries) return TableFrame("toc", true, ids);
    std::string frames;
    std::vector<std::string> tables;
    for (size_t first = 0; first < ids.size() && tables.size() < kMostEntries; first += kMostEntries) {
        const size_t last = std::min(ids.size(), first + kMostEntries);
        tables.push_back("toc" + std::to_string(tables.size()));
        frames += TableFrame(tables.back(), false,
                             {ids.begin() + static_cast<long>(first), ids.begin() + static_cast<long>(last)});
    }
    return TableFrame("toc", true, tables) + frames;
}

// Tag sizes are 28 bits, seven to a byte.
void AppendSyncSafe(std::string& out, uint32_t value) {
    // For 1000 the bytes are 00 00 07 68, because 7 * 128 + 104 = 1000.
    for (int shift = 21; shift >= 0; shift -= 7) out += static_cast<char>((value >> shift) & 0x7F);
}

}  // namespace

std::string Id3v23Tag(const std::string& wholeText, const SpeechTimeline& timeline) {
    std::string frames;
    // With no sentences the title is empty but the frame is still written.
    frames += TextFrame("TIT2", timeline.sentences.empty() ? "" : Shortened(timeline.sentences.front().text, 60));
    frames += LanguageFrame();
    frames += LyricsFrame(wholeText);
    frames += SyncedLyricsFrame(timeline.sentences);
    // Beyond 255 tables of 255, the rest of the text stays without chapters of its own.
    const size_t chapters = std::min(timeline.paragraphs.size(), kMostEntries * kMostEntries);
    for (size_t i = 0; i < chapters; ++i) frames += ChapterFrame(i, timeline.paragraphs[i]);
    if (chapters > 0) frames += Tables(chapters);

    std::string tag = "ID3";
    tag += '\x03';  // version 2.3.0
    tag += '\0';
    tag += '\0';  // no flags
    AppendSyncSafe(tag, static_cast<uint32_t>(frames.size()));
    tag += frames;
    return tag;
}
