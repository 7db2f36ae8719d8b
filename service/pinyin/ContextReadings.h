#pragma once

#include <vector>

#include "ToneSandhi.h"

// Readings that depend on the words around a character rather than on its own word: 得 after a
// person or an adverb and before a verb means "must" and is said dei3 (我得走了, 还得工作), where
// the table, which sees one word at a time, has the particle de5.
void ApplyContextReadings(std::vector<Piece>& pieces);
