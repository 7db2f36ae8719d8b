#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Which bytes of a file of `size` bytes a Range header asks for. One range of bytes is served as a
// part; anything else the header may say (several ranges, other units, a malformed header) is
// ignored, as HTTP allows, and the whole file is sent.
struct ByteRange {
    enum class Kind { Whole, Part, Unsatisfiable };
    Kind kind = Kind::Whole;
    uint64_t first = 0;  // with Part: the first and the last byte, both included
    uint64_t last = 0;
};
ByteRange ChooseRange(std::optional<std::string_view> rangeHeader, uint64_t size);
