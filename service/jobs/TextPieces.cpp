#include "jobs/TextPieces.h"

#include <algorithm>
#include <cstdint>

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

bool EndsLine(const Span& unit) {
    for (const std::string_view point : unit) {
        if (point == "\n" || point == "\r") return true;
    }
    return false;
}

// About one unit in four ends a piece of its own accord, chosen by the unit's own text.
bool PicksAnEnd(const Span& unit) {
    uint32_t hash = 2166136261u;
    for (const std::string_view point : unit) {
        for (const char c : point) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return hash % 4 == 0;
}

class Gatherer {
  public:
    Gatherer(size_t maxChars, std::vector<TextPiece>& pieces) : maxChars_(maxChars), pieces_(pieces) {}

    // Adds a unit no longer than maxChars, starting a new piece when it does not fit the current one.
    void Add(const Span& unit, bool startsSentence) {
        if (IsBlank(unit)) {
            // A blank line still ends a paragraph; its text stays with the unit before it.
            paragraphEnded_ = paragraphEnded_ || EndsLine(unit);
            if (!current_.units.empty()) current_.units.back().text += Join(unit);
            if (paragraphEnded_) Flush();
            return;
        }
        if (size_ + unit.size() > maxChars_) Flush();
        current_.units.push_back({Join(unit), startsSentence, paragraphEnded_ || firstUnit_});
        firstUnit_ = false;
        paragraphEnded_ = false;
        size_ += unit.size();
        if (EndsLine(unit)) paragraphEnded_ = true;
        if (paragraphEnded_ || (startsSentence && PicksAnEnd(unit))) Flush();
    }
    void Flush() {
        if (!current_.units.empty()) pieces_.push_back(std::move(current_));
        current_ = {};
        size_ = 0;
    }

  private:
    const size_t maxChars_;
    std::vector<TextPiece>& pieces_;
    TextPiece current_;
    size_t size_ = 0;
    bool firstUnit_ = true;
    bool paragraphEnded_ = false;
};

}  // namespace

std::vector<TextPiece> CutIntoPieces(std::string_view utf8, size_t maxChars) {
    if (maxChars == 0) maxChars = 1;
    std::vector<TextPiece> pieces;
    Gatherer gather(maxChars, pieces);
    for (const Span& sentence : CutAfter(CodePoints(utf8), EndsSentence)) {
        if (sentence.size() <= maxChars) {
            gather.Add(sentence, true);
            continue;
        }
        bool first = true;
        for (const Span& clause : CutAfter(sentence, EndsClause)) {
            for (size_t at = 0; at < clause.size(); at += maxChars) {
                gather.Add(Span(clause.begin() + static_cast<long>(at),
                                clause.begin() + static_cast<long>(std::min(clause.size(), at + maxChars))),
                           first);
                first = false;
            }
        }
    }
    gather.Flush();
    return pieces;
}

std::vector<std::string> SplitIntoPieces(std::string_view utf8, size_t maxChars) {
    std::vector<std::string> texts;
    for (const TextPiece& piece : CutIntoPieces(utf8, maxChars)) {
        std::string text;
        for (const SpokenUnit& unit : piece.units) text += unit.text;
        texts.push_back(std::move(text));
    }
    return texts;
}

std::chrono::milliseconds PauseAfter(std::string_view piece) {
    const Span points = CodePoints(piece);
    size_t last = points.size();
    while (last > 0 && (IsSpace(points[last - 1]) || Closes(points[last - 1]))) --last;
    if (last == 0) return std::chrono::milliseconds(0);
    const bool sentence = EndsSentence(points[last - 1]) || points[last - 1] == "." || last < points.size();
    return std::chrono::milliseconds(sentence ? 240 : 0);
}
