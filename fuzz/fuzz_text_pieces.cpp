// Cutting a text into pieces. For any bytes it stays inside the text; for well-formed UTF-8 (what
// the service hands it) every piece has between one and maxChars code points (blanks at its end aside)
// and is not blank, and
// the pieces, in order, are the text with only blank stretches left out between them.
#include <cstdlib>
#include <string>

#include "FuzzInput.h"
#include "jobs/TextPieces.h"
#include "WellFormedUtf8.h"

namespace {

void Check(bool ok) {
    if (!ok) abort();
}

// Length of the blank code point at the start of the text, or 0.
size_t BlankAt(std::string_view text) {
    if (text.starts_with("\xE3\x80\x80")) return 3;
    if (!text.empty() && (text[0] == ' ' || text[0] == '\t' || text[0] == '\r' || text[0] == '\n')) return 1;
    return 0;
}

bool IsBlank(std::string_view text) {
    while (const size_t n = BlankAt(text)) text.remove_prefix(n);
    return text.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const size_t maxChars = static_cast<unsigned>(in.Int()) % 24;  // 0 is taken as 1
    const std::string_view text = in.Piece();

    const std::vector<std::string> pieces = SplitIntoPieces(text, maxChars);
    for (const std::string& piece : pieces) {
        const auto pause = PauseAfter(piece).count();
        Check(pause == 0 || pause == 240);
    }
    if (!WellFormedCodePoints(text)) return 0;

    std::string_view rest = text;
    for (const std::string& piece : pieces) {
        // Blanks after a piece's last word may go past the limit: they are not spoken.
        std::string_view spoken = piece;
        for (bool more = true; more;) {
            more =
                spoken.ends_with("\xE3\x80\x80") || (!spoken.empty() && BlankAt(spoken.substr(spoken.size() - 1)) == 1);
            if (more) spoken.remove_suffix(spoken.ends_with("\xE3\x80\x80") ? 3 : 1);
        }
        const auto chars = WellFormedCodePoints(spoken);
        Check(chars && *chars >= 1 && *chars <= std::max<size_t>(maxChars, 1));
        Check(!IsBlank(piece));
        // Blank stretches may be left out before it; a piece itself may start blank.
        while (!rest.starts_with(piece)) {
            const size_t blank = BlankAt(rest);
            Check(blank > 0);
            rest.remove_prefix(blank);
        }
        rest.remove_prefix(piece.size());
    }
    Check(IsBlank(rest));
    return 0;
}
