// mp3_length MP3 TEXT: whether the MP3 decodes to the length of the text's speech encoded in one
// stream here, within 2 %. Exit 0 if so, 1 if not, 2 if either file cannot be used. For the
// end-to-end test, which saves the audio through the Windows program.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "Mp3Check.h"
#include "jobs/Mp3Encoder.h"
#include "pinyin/PinyinReader.h"
#include "jobs/Synthesizer.h"

namespace {

std::string ReadAll(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mp3_length MP3 TEXT\n");
        return 2;
    }
    const std::string mp3 = ReadAll(argv[1]), text = ReadAll(argv[2]);
    if (!ReadMpegAudio(mp3) || text.empty()) {
        std::fprintf(stderr, "mp3_length: %s is not whole MPEG audio, or %s is empty\n", argv[1], argv[2]);
        return 2;
    }
    std::string error;
    const auto engine = Synthesizer::Open(error);
    // The service reads every text through the Mandarin front end; the reference must too.
    const auto reader = engine ? PinyinReader::Load(PinyinReader::DefaultTablePath(), error) : nullptr;
    if (reader) engine->UseFrontEnd(reader.get());
    const auto pcm = reader ? engine->Speak(text, "cmn-latn-pinyin", 175) : std::nullopt;
    const auto single = pcm ? EncodeMp3(*pcm) : std::nullopt;
    if (!single) {
        std::fprintf(stderr, "mp3_length: no reference: %s\n", error.c_str());
        return 2;
    }
    const long got = DecodedSamples(mp3), expected = DecodedSamples(*single);
    const double difference = static_cast<double>(got) / static_cast<double>(expected) - 1;
    std::printf("mp3_length: %ld decoded samples against %ld in one stream (%+.3f %%)\n", got, expected,
                100 * difference);
    return got > 0 && difference < 0.02 && difference > -0.02 ? 0 : 1;
}
