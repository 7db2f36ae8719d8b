// A file read at any offset, a piece at a time, so that reading it needs no more memory than the
// piece asked for, however large the file is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class ReadableFile {
  public:
    virtual ~ReadableFile() = default;
    virtual uint64_t Size() = 0;
    // Copies up to n bytes from offset into dst; fewer only at the end of the file or when the read
    // fails (a file cut short meanwhile reads as ending there).
    virtual size_t ReadAt(uint64_t offset, uint8_t* dst, size_t n) = 0;
};

// Bytes held in memory, read as a file.
std::unique_ptr<ReadableFile> MemoryFile(std::vector<uint8_t> bytes);
// Bytes that stay the caller's, which must outlive the file.
std::unique_ptr<ReadableFile> MemoryView(const uint8_t* data, size_t size);
