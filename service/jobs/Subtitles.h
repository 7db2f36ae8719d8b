#pragma once

#include <string>

#include "jobs/SpeechTimeline.h"

// The sentence times of a text's audio as side files, UTF-8: a line each, the sentence on one line
// (its line breaks become spaces). An .srt cue lasts until the next sentence starts.
std::string LrcLines(const SpeechTimeline& timeline);
std::string SrtCues(const SpeechTimeline& timeline);
