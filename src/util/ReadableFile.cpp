/*
 * Memory read as a file: ViewFile reads a buffer the caller keeps, and OwnedFile holds its own
 * buffer and reads it through ViewFile.
 */
#include "util/ReadableFile.h"

#include <algorithm>
#include <cstring>

namespace {

class ViewFile : public ReadableFile {
  public:
    ViewFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint64_t Size() override { return size_; }
    size_t ReadAt(uint64_t offset, uint8_t* dst, size_t n) override {
        // Reads at or past the end give 0; others stop at the end, so size 10, offset 8, n 5
        // copies 2.
        if (offset >= size_) return 0;
        const size_t take = std::min<size_t>(n, size_ - static_cast<size_t>(offset));
        std::memcpy(dst, data_ + offset, take);
        return take;
    }

  private:
    const uint8_t* data_;
    size_t size_;
};

class OwnedFile : public ViewFile {
  public:
    // The base records the buffer's address before bytes_ takes that buffer over.
    explicit OwnedFile(std::vector<uint8_t>&& bytes) : ViewFile(bytes.data(), bytes.size()), bytes_(std::move(bytes)) {}

  private:
    std::vector<uint8_t> bytes_;  // a vector's buffer stays where it is when the vector moves
};

}  // namespace

std::unique_ptr<ReadableFile> MemoryFile(std::vector<uint8_t> bytes) {
    return std::make_unique<OwnedFile>(std::move(bytes));
}

std::unique_ptr<ReadableFile> MemoryView(const uint8_t* data, size_t size) {
    return std::make_unique<ViewFile>(data, size);
}
