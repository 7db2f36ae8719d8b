#include "jobs/TextPieces.h"

#include <algorithm>

namespace {

// Length in bytes of the UTF-8 sequence that starts with this byte (1 for a stray byte: the text
// is checked before it gets here, this only has to stay inside the bounds).
size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

// The text as code points, each a view of its bytes.
std::vector<std::string_view> CodePoints(std::string_view text) {
    std::vector<std::string_view> points;
    for (size_t at = 0; at < text.size();) {
        const size_t length = std::min(SequenceLength(static_cast<unsigned char>(text[at])), text.size() - at);
        points.push_back(text.substr(at, length));
        at += length;
    }
    return points;
}

bool OneOf(std::string_view point, std::initializer_list<std::string_view> set) {
    for (const std::string_view candidate : set) {
        if (point == candidate) return true;
    }
    return false;
}

bool IsSpace(std::string_view point) { return OneOf(point, {" ", "\t", "\r", "\n", "\xE3\x80\x80"}); }
// "." also ends sentences inside numbers and abbreviations; only one followed by a space or the end counts.
bool EndsSentence(std::string_view point) {
    return OneOf(point, {"。", "！", "？", "；", "…", "!", "?", ";", "\n", "\r"});
}
// Closing marks that belong to the sentence they follow: 。” stays together.
bool Closes(std::string_view point) { return OneOf(point, {"”", "’", "」", "』", "）", "》", ")", "\"", "'"}); }
bool EndsClause(std::string_view point) { return OneOf(point, {"，", "、", "：", ",", ":"}); }

using Span = std::vector<std::string_view>;  // code points

// Cuts after every point that ends a unit, taking the closing marks that follow along.
std::vector<Span> CutAfter(const Span& points, bool (*ends)(std::string_view)) {
    std::vector<Span> units;
    Span unit;
    for (size_t i = 0; i < points.size(); ++i) {
        unit.push_back(points[i]);
        const bool fullStop = points[i] == "." && (i + 1 == points.size() || IsSpace(points[i + 1]));
        if (!ends(points[i]) && !(ends == EndsSentence && fullStop)) continue;
        while (i + 1 < points.size() && (Closes(points[i + 1]) || ends(points[i + 1]) || IsSpace(points[i + 1]))) {
            unit.push_back(points[++i]);
        }
        units.push_back(std::move(unit));
        unit.clear();
    }
    if (!unit.empty()) units.push_back(std::move(unit));
    return units;
}

std::string Join(const Span& points) {
    std::string text;
    for (const std::string_view point : points) text += point;
    return text;
}

bool IsBlank(const Span& points) {
    for (const std::string_view point : points) {
        if (!IsSpace(point)) return false;
    }
    return true;
}

class Gatherer {
  public:
    Gatherer(size_t maxChars, std::vector<std::string>& pieces) : maxChars_(maxChars), pieces_(pieces) {}
    ~Gatherer() { Flush(); }

    // Adds a unit no longer than maxChars, starting a new piece when it does not fit the current one.
    void Add(const Span& unit) {
        if (current_.size() + unit.size() > maxChars_) Flush();
        current_.insert(current_.end(), unit.begin(), unit.end());
    }
    void Flush() {
        if (!IsBlank(current_)) pieces_.push_back(Join(current_));
        current_.clear();
    }

  private:
    const size_t maxChars_;
    std::vector<std::string>& pieces_;
    Span current_;
};

}  // namespace

std::vector<std::string> SplitIntoPieces(std::string_view utf8, size_t maxChars) {
    if (maxChars == 0) maxChars = 1;
    std::vector<std::string> pieces;
    Gatherer gather(maxChars, pieces);
    for (const Span& sentence : CutAfter(CodePoints(utf8), EndsSentence)) {
        if (sentence.size() <= maxChars) {
            gather.Add(sentence);
            continue;
        }
        for (const Span& clause : CutAfter(sentence, EndsClause)) {
            for (size_t at = 0; at < clause.size(); at += maxChars) {
                gather.Add(Span(clause.begin() + static_cast<long>(at),
                                clause.begin() + static_cast<long>(std::min(clause.size(), at + maxChars))));
            }
        }
    }
    gather.Flush();
    return pieces;
}

std::chrono::milliseconds PauseAfter(std::string_view piece) {
    const Span points = CodePoints(piece);
    size_t last = points.size();
    while (last > 0 && (IsSpace(points[last - 1]) || Closes(points[last - 1]))) --last;
    if (last == 0) return std::chrono::milliseconds(0);
    const bool sentence = EndsSentence(points[last - 1]) || points[last - 1] == "." || last < points.size();
    return std::chrono::milliseconds(sentence ? 240 : 0);
}
