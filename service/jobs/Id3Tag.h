#pragma once

#include <string>

#include "jobs/SpeechTimeline.h"

// An ID3v2.3 tag that carries the spoken text: title (the first sentence, shortened), language,
// the whole text as unsynchronised lyrics, each sentence with its start as synchronised lyrics in
// milliseconds, and a chapter per paragraph under a table of contents. Texts are UTF-16 with a byte
// order mark. The tag's size depends on the texts only, never on the times, so a file can begin
// with a tag of zero times and have the real one written over it once the audio is whole.
std::string Id3v23Tag(const std::string& wholeText, const SpeechTimeline& timeline);
