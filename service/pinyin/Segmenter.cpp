#include "Segmenter.h"

#include <algorithm>
#include <limits>

namespace {

// Half the phrases in the list carry no real frequency (1), which a pure unigram model would
// always split into frequent single characters (还钱 → 还 钱). So the fewest words win first and
// frequency only chooses among paths of as many words: every word costs far more than any
// frequency term, and a character the table does not know costs more still.
constexpr long kWordCost = 100000;
constexpr long kUnknownCost = 200000;
// Below any path of table words: an operator's word wins even over a longer word that holds it.
constexpr long kLexiconCost = -kWordCost;

}  // namespace

std::vector<Word> Segment(const PinyinTable& table, std::u32string_view hanzi, const Lexicon* lexicon) {
    const size_t n = hanzi.size();
    // best[i]: least cost of reading the first i characters; choice[i]: the word ending there.
    std::vector<long> best(n + 1, std::numeric_limits<long>::max());
    std::vector<Word> choice(n + 1);
    best[0] = 0;
    const size_t longest = std::max<size_t>({table.LongestWord(), lexicon ? lexicon->LongestWord() : 0, 1});
    for (size_t i = 0; i < n; ++i) {
        if (best[i] == std::numeric_limits<long>::max()) continue;
        for (size_t length = 1; length <= longest && i + length <= n; ++length) {
            const std::u32string_view word = hanzi.substr(i, length);
            if (const PinyinTable::Entry* own = lexicon ? lexicon->Find(word) : nullptr) {
                if (best[i] + kLexiconCost < best[i + length]) {
                    best[i + length] = best[i] + kLexiconCost;
                    choice[i + length] = Word{length, own, true};
                }
                continue;
            }
            const PinyinTable::Entry* entry = table.Find(word);
            if (!entry && length > 1) continue;
            const long cost = best[i] + (entry ? kWordCost + entry->cost : kUnknownCost);
            if (cost < best[i + length]) {
                best[i + length] = cost;
                choice[i + length] = Word{length, entry};
            }
        }
    }
    std::vector<Word> words;
    for (size_t end = n; end > 0; end -= choice[end].length) words.push_back(choice[end]);
    return {words.rbegin(), words.rend()};
}
