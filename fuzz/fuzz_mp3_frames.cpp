// The frame walk of a downloaded file: any bytes give an answer, the walk of the whole bytes and the
// walk a piece at a time agree, and the frames found lie back to back inside the file. The input is
// repeated past the size of one piece of the walk, so that frames also lie across pieces.
#include <cstdlib>
#include <vector>

#include "util/Mp3Frames.h"

namespace {
void Check(bool ok) {
    if (!ok) abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> file(data, data + size);
    while (!file.empty() && file.size() < 70000) file.insert(file.end(), data, data + size);

    std::vector<Mp3Frame> frames;
    const bool whole = WalkMp3Frames(file.data(), file.size(), &frames);
    Mp3Audio audio;
    const bool wholeInPieces = WalkMp3File(*MemoryView(file.data(), file.size()), &audio);
    Check(whole == wholeInPieces);
    if (!whole) return 0;
    Check(audio.frames == frames.size());
    Check(audio.begin == frames.front().offset);
    Check(audio.end == frames.back().offset + frames.back().header.frameLength);
    Check(audio.end <= file.size());
    for (size_t i = 1; i < frames.size(); i++) {
        Check(frames[i].offset == frames[i - 1].offset + frames[i - 1].header.frameLength);
    }
    return 0;
}
