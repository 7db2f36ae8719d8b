/*
 * Tests the ID3v2.3 tag builder and the subtitle builders. Each tag test puts Id3v23Tag's output
 * in front of a second of MP3 from EncodeMp3, writes the file to a temporary path, and reads it
 * back through an external Python script. The script's tab-separated lines are compared with the
 * expected fields. One test checks that the tag's length depends only on the texts and that the
 * header's 7-bit size matches the body, and another that 600 paragraphs give 600 chapters under
 * nested tables of contents. The subtitle test compares LrcLines and SrtCues output for a
 * three-sentence timeline and for an empty one.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "jobs/Mp3Encoder.h"
#include "jobs/Subtitles.h"
#include "jobs/Id3Tag.h"

namespace fs = std::filesystem;

namespace {

// A second of a tone, as the encoder makes it: audio for the tag to stand in front of.
std::string SomeAudio() {
    Pcm pcm;
    pcm.sampleRate = 22050;
    // 22050 samples at 22050 Hz make one second, and the amplitude of 3000 keeps every sample well
    // inside int16 range.
    for (int i = 0; i < 22050; ++i) pcm.samples.push_back(static_cast<int16_t>(3000 * std::sin(i * 0.1)));
    // If encoding fails, the tag is followed by no audio at all rather than the test stopping
    // here.
    return EncodeMp3(pcm).value_or("");
}

// The tag of the file as mutagen, a reader we did not write, sees it.
std::vector<std::string> ReadTag(const std::string& mp3) {
    // The process id in the name keeps test binaries running at the same time from sharing one
    // file.
    const fs::path file = fs::temp_directory_path() / ("speechd-tag-" + std::to_string(getpid()) + ".mp3");
    // The temporary ofstream is flushed and closed at the end of this statement, before the reader
    // is started.
    std::ofstream(file, std::ios::binary) << mp3;
    std::vector<std::string> lines;
    // SPEECHD_TEST_DATA is a string literal joined to its neighbours at compile time. stderr is
    // merged in so that script errors appear among the compared lines.
    const std::string command = "/usr/bin/python3 " SPEECHD_TEST_DATA "/read_tag.py " + file.string() + " 2>&1";
    FILE* reader = popen(command.c_str(), "r");
    // On failure an empty list comes back, and it matches no expected list.
    if (!reader) return lines;
    std::string line;
    // Reads byte by byte and splits at '\n'. A trailing fragment with no newline is dropped.
    for (int c; (c = std::fgetc(reader)) != EOF;) {
        if (c != '\n') {
            line += static_cast<char>(c);
            continue;
        }
        lines.push_back(line);
        line.clear();
    }
    pclose(reader);
    fs::remove(file);
    return lines;
}

SpeechTimeline TwoParagraphs() {
    SpeechTimeline timeline;
    // The second sentence ends in a newline and carries a four-byte UTF-8 character. Its start
    // times need two, four and five digits.
    timeline.sentences = {{"你好。", 50}, {"今天天气很好！😀\n", 1234}, {"第二段。", 65432}};
    // Each paragraph runs to the next one's start, and the last runs to totalMs; the expected
    // chapter ends follow this.
    timeline.paragraphs = {{"你好。", 50, 65432}, {"第二段。", 65432, 70001}};
    timeline.totalMs = 70001;
    return timeline;
}

TEST(Id3Tag, ReadBackByMutagenWithEveryField) {
    const std::string text = "你好。今天天气很好！😀\n第二段。";
    // In the expected lines, a newline inside a text appears as the two characters backslash and
    // n.
    const std::vector<std::string> expected = {
        "version\t2.3.0",
        "title\t你好。",
        "language\tchi",
        "lyrics\tchi\t你好。今天天气很好！😀\\n第二段。",
        "sync\t50\t你好。",
        "sync\t1234\t今天天气很好！😀\\n",
        "sync\t65432\t第二段。",
        "chapter\tchp0\t50\t65432\t你好。",
        "chapter\tchp1\t65432\t70001\t第二段。",
        "toc\ttoc\t3\tchp0,chp1",  // top level, ordered
    };
    EXPECT_EQ(ReadTag(Id3v23Tag(text, TwoParagraphs()) + SomeAudio()), expected);
}

TEST(Id3Tag, SizeDependsOnTheTextsNeverOnTheTimes) {
    // Same texts with every time set to zero. Equal sizes show that times take a fixed number of
    // bytes whatever their value.
    SpeechTimeline zero = TwoParagraphs();
    for (auto& sentence : zero.sentences) sentence.startMs = 0;
    for (auto& paragraph : zero.paragraphs) paragraph = {paragraph.title, 0, 0};
    zero.totalMs = 0;
    const std::string text = "你好。今天天气很好！😀\n第二段。";
    const std::string tag = Id3v23Tag(text, TwoParagraphs());
    EXPECT_EQ(Id3v23Tag(text, zero).size(), tag.size());
    // The header's size, seven bits a byte, covers exactly what follows it.
    ASSERT_GT(tag.size(), 10u);
    // Bytes 6 to 9 of the 10-byte header carry 7 bits each, most significant first. For example,
    // bytes 0, 0, 2, 1 give 2*128+1 = 257 bytes of body.
    const size_t body = static_cast<size_t>(tag[6]) << 21 | static_cast<size_t>(tag[7]) << 14 |
                        static_cast<size_t>(tag[8]) << 7 | static_cast<size_t>(tag[9]);
    EXPECT_EQ(body + 10, tag.size());
}

// A table names at most 255 entries: more paragraphs go into tables of tables.
TEST(Id3Tag, ManyParagraphsAreAllChapters) {
    SpeechTimeline timeline;
    std::string text;
    // 600 paragraphs of 1000 ms each are more than two tables of 255 entries can name.
    for (uint32_t i = 0; i < 600; ++i) {
        const std::string paragraph = "第" + std::to_string(i) + "段。\n";
        text += paragraph;
        timeline.sentences.push_back({paragraph, i * 1000});
        timeline.paragraphs.push_back({paragraph, i * 1000, i * 1000 + 1000});
    }
    timeline.totalMs = 600000;
    size_t chapters = 0;
    std::vector<std::string> tables;
    for (const std::string& line : ReadTag(Id3v23Tag(text, timeline) + SomeAudio())) {
        if (line.starts_with("chapter\t")) ++chapters;
        // Only the id and the flags are compared; the list of children after the last tab is cut
        // off.
        if (line.starts_with("toc\t")) tables.push_back(line.substr(0, line.rfind('\t')));  // without the children
    }
    EXPECT_EQ(chapters, 600u);
    // The top table, with flags 3, leads to three child tables, toc0 to toc2; each child has flags
    // 1, ordered but not top level.
    EXPECT_EQ(tables, (std::vector<std::string>{"toc\ttoc\t3", "toc\ttoc0\t1", "toc\ttoc1\t1", "toc\ttoc2\t1"}));
}

TEST(Subtitles, LrcAndSrtInUtf8WithOneLineASentence) {
    SpeechTimeline timeline;
    // Covers a sentence ending in '\n', a CRLF inside a sentence, leading spaces, and a start past
    // one hour.
    timeline.sentences = {{"你好。\n", 50}, {"他说：\r\n“走吧！”", 61234}, {"  很久以后。", 3723456}};
    timeline.totalMs = 3725000;
    // LRC minutes run past 59 and hundredths are truncated: 3723456 ms gives 62:03.45 and 61234 ms
    // gives 01:01.23. Inner line breaks become spaces (CRLF becomes two), and leading and trailing
    // whitespace is dropped.
    EXPECT_EQ(LrcLines(timeline), "[00:00.05]你好。\n[01:01.23]他说：  “走吧！”\n[62:03.45]很久以后。\n");
    // Each SRT cue ends where the next sentence starts, and the last ends at totalMs (3725000
    // gives 01:02:05,000). Lines end in CRLF and each cue is followed by a blank line.
    EXPECT_EQ(SrtCues(timeline),
              "1\r\n00:00:00,050 --> 00:01:01,234\r\n你好。\r\n\r\n"
              "2\r\n00:01:01,234 --> 01:02:03,456\r\n他说：  “走吧！”\r\n\r\n"
              "3\r\n01:02:03,456 --> 01:02:05,000\r\n很久以后。\r\n\r\n");
    // An empty timeline gives empty text, with no blank line or header.
    EXPECT_EQ(LrcLines({}), "");
    EXPECT_EQ(SrtCues({}), "");
}

}  // namespace
