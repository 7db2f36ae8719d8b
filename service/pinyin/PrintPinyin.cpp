/*
 * Turns each input line into one output line of the reader's syllables, flushing once input ends.
 */
#include "PrintPinyin.h"

#include <string>

void PrintPinyin(const PinyinReader& reader, std::istream& in, std::ostream& out) {
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out << reader.Syllables(line) << '\n';
    }
    out.flush();
}
