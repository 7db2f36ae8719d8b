#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Where each sentence and paragraph of a text starts in its MP3 as decoded, encoder delay included.
// Times are whole milliseconds; texts are UTF-8 as the user wrote them.
struct TimedSentence {
    std::string text;
    uint32_t startMs = 0;
};

struct TimedParagraph {
    std::string title;  // its beginning, shortened
    uint32_t startMs = 0;
    uint32_t endMs = 0;
};

struct SpeechTimeline {
    std::vector<TimedSentence> sentences;
    std::vector<TimedParagraph> paragraphs;
    uint32_t totalMs = 0;
};

// The first code points of a text, with "…" when some were left off; blank around it trimmed.
std::string Shortened(const std::string& utf8, size_t maxCodePoints);
