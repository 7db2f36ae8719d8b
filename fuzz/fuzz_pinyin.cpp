// The Mandarin front end on the real table the build makes, loaded once. Any bytes give readings
// that are well-formed UTF-8 without control characters, single spaces between words and nothing
// at either end, and what the voice is given never starts with or repeats a pause mark. Numbers
// spelled out make the text longer, but only by a bounded factor.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "pinyin/PinyinReader.h"
#include "WellFormedUtf8.h"

namespace {

std::unique_ptr<PinyinReader> reader;

void Check(bool ok) {
    if (!ok) abort();
}

bool IsMark(char c) { return c == '.' || c == ',' || c == ';' || c == ':'; }

void CheckWords(std::string_view text) {
    Check(WellFormedCodePoints(text).has_value());
    for (const char c : text) Check(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F);
    Check(!text.starts_with(' ') && !text.ends_with(' '));
    Check(text.find("  ") == std::string_view::npos);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::string error;
    reader = PinyinReader::Load(PinyinReader::DefaultTablePath(), error);
    if (!reader) {
        fprintf(stderr, "fuzz_pinyin: %s\n", error.c_str());
        abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const std::string syllables = reader->Syllables(text);
    CheckWords(syllables);
    Check(syllables.size() <= 64 * size);

    const std::string spoken = reader->EspeakText(text);
    CheckWords(spoken);
    Check(spoken.empty() || !IsMark(spoken[0]));
    for (size_t i = 1; i < spoken.size(); ++i) Check(!(IsMark(spoken[i]) && IsMark(spoken[i - 1])));
    Check(spoken.size() <= 64 * size);
    return 0;
}
