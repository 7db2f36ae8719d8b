#include "ContextReadings.h"

#include <string_view>

namespace {

// Who must, or the adverbs that come before "must": 我得, 我们得, 还得, 就得, 也得, 非得.
bool BeforeMust(char32_t c) {
    return std::u32string_view(U"我你您他她它咱们家就还也都总非只又才").find(c) != std::u32string_view::npos;
}

// After 得 these make it "get" or the particle (得了奖, 得到, 得很): never "must".
bool NotAfterMust(char32_t c) {
    return std::u32string_view(U"了到着过的很太多出住起好").find(c) != std::u32string_view::npos;
}

}  // namespace

void ApplyContextReadings(std::vector<Piece>& pieces) {
    for (size_t i = 1; i + 1 < pieces.size(); ++i) {
        Piece& piece = pieces[i];
        if (piece.hanzi != U'得' || piece.text != "de5" || piece.asWritten) continue;
        const Piece& before = pieces[i - 1];
        const Piece& after = pieces[i + 1];
        // 得 must end its word: inside one (得到, 得意) it has the word's own reading.
        if (!piece.endsWord || !BeforeMust(before.hanzi) || after.hanzi == 0 || NotAfterMust(after.hanzi)) continue;
        piece.text = "dei3";
    }
}
