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

}  // namespace

std::vector<Word> Segment(const PinyinTable& table, std::u32string_view hanzi) {
    const size_t n = hanzi.size();
    // best[i]: least cost of reading the first i characters; choice[i]: the word ending there.
    std::vector<long> best(n + 1, std::numeric_limits<long>::max());
    std::vector<Word> choice(n + 1);
    best[0] = 0;
    const size_t longest = std::max<size_t>(table.LongestWord(), 1);
    for (size_t i = 0; i < n; ++i) {
        if (best[i] == std::numeric_limits<long>::max()) continue;
        for (size_t length = 1; length <= longest && i + length <= n; ++length) {
            const PinyinTable::Entry* entry = table.Find(hanzi.substr(i, length));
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
