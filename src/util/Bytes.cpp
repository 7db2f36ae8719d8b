// The byte array's definitions, apart from Text's: an element index out of range ends through the
// fatal report, and the report is built from Text, so Text itself must not need the report.
#include <algorithm>

#include "util/Fatal.h"
#include "util/Text.h"

Bytes Bytes::Of(std::string_view bytes) { return Bytes(std::vector<uint8_t>(bytes.begin(), bytes.end())); }

int Bytes::Element(int i) const {
    if (i < 1) FatalError(kFatalIndexBelowOne);
    if (i > Length()) FatalError(kFatalIndexAboveLength);
    return v_[static_cast<size_t>(i - 1)];
}

int BytesLength(const Bytes& b) { return b.Length(); }

Bytes BlankBytes(int n) { return n <= 0 ? Bytes() : Bytes(std::vector<uint8_t>(static_cast<size_t>(n), 0)); }

Bytes BytesLeft(const Bytes& b, int n) {
    if (n <= 0) return Bytes();
    size_t k = std::min(b.Vec().size(), static_cast<size_t>(n));
    return Bytes(std::vector<uint8_t>(b.Vec().begin(), b.Vec().begin() + static_cast<std::ptrdiff_t>(k)));
}

Bytes TextToBytes(const Text& t) { return Bytes::Of(t.View()); }
Bytes TextToBytes(const Bytes& b) { return b; }

Text BytesToText(const Bytes& b) { return Text::Of(b.View()); }
