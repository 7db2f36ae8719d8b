/*
 * Turns a timeline's sentences into LRC lines and SRT cues, each sentence flattened onto one
 * trimmed line; SRT cues are numbered from 1 and separated by CRLF blank lines.
 */
#include "jobs/Subtitles.h"

#include <algorithm>
#include <cstdio>

namespace {

std::string OneLine(const std::string& text) {
    std::string line;
    // Tabs and line breaks become spaces, then spaces at both ends are trimmed; an all-blank
    // sentence gives an empty line.
    for (const char c : text) line += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
    const size_t first = line.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return line.substr(first, line.find_last_not_of(' ') + 1 - first);
}

// [mm:ss.xx]; the minutes go past 99 for a long text.
std::string LrcTime(uint32_t ms) {
    char text[32];
    // Hundredths are truncated: 61234 ms gives [01:01.23].
    std::snprintf(text, sizeof text, "[%02u:%02u.%02u]", ms / 60000, ms / 1000 % 60, ms / 10 % 100);
    return text;
}

std::string SrtTime(uint32_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%02u:%02u:%02u,%03u", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60, ms % 1000);
    return text;
}

}  // namespace

std::string LrcLines(const SpeechTimeline& timeline) {
    std::string lrc;
    for (const TimedSentence& sentence : timeline.sentences) {
        lrc += LrcTime(sentence.startMs);
        lrc += OneLine(sentence.text);
        lrc += '\n';
    }
    return lrc;
}

std::string SrtCues(const SpeechTimeline& timeline) {
    std::string srt;
    const auto& sentences = timeline.sentences;
    for (size_t i = 0; i < sentences.size(); ++i) {
        // A cue ends where the next sentence starts, the last at totalMs; the max below keeps the
        // end from falling before the start.
        const uint32_t end = i + 1 < sentences.size() ? sentences[i + 1].startMs : timeline.totalMs;
        srt += std::to_string(i + 1);
        srt += "\r\n";
        srt += SrtTime(sentences[i].startMs);
        srt += " --> ";
        srt += SrtTime(std::max(end, sentences[i].startMs));
        srt += "\r\n";
        srt += OneLine(sentences[i].text);
        srt += "\r\n\r\n";
    }
    return srt;
}
