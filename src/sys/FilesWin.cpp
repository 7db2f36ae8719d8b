/*
 * Implements the file system on Windows through wide-character calls. Each name is converted with
 * WideArg at the call, and an empty name fails before reaching Windows. Whole-file reads load into
 * Bytes, while OpenForReading returns a WindowsReadableFile that owns its handle through Owner and
 * reads at any offset on demand. PlatformFileSystem gives one instance, whose run directory is
 * taken from the program's path when it is built.
 */
#include <algorithm>
#include <memory>

#include "sys/Owner.h"
#include "sys/ProgramPath.h"
#include "sys/Wide.h"
#include "platform/Platform.h"

namespace {

class WindowsReadableFile final : public ReadableFile {
  public:
    explicit WindowsReadableFile(Owner<FileTraits> file) : file_(std::move(file)) {}
    // Gives 0 both for an empty file and when the size cannot be read.
    uint64_t Size() override {
        LARGE_INTEGER size{};
        return GetFileSizeEx(file_.Get(), &size) && size.QuadPart > 0 ? static_cast<uint64_t>(size.QuadPart) : 0;
    }
    // Each read starts at the offset set in OVERLAPPED, not at the handle's current position. Each
    // pass asks at most 1 GiB so the count fits a DWORD. A failed read, or one returning nothing
    // at end of file, stops the loop, so the result can be less than n.
    size_t ReadAt(uint64_t offset, uint8_t* dst, size_t n) override {
        size_t total = 0;
        while (total < n) {
            OVERLAPPED at{};
            // The 64-bit position goes in two halves: position 0x100000010 gives Offset 0x10 and
            // OffsetHigh 1.
            at.Offset = static_cast<DWORD>(offset + total);
            at.OffsetHigh = static_cast<DWORD>((offset + total) >> 32);
            DWORD read = 0;
            const DWORD ask = static_cast<DWORD>(std::min<size_t>(n - total, 1u << 30));
            if (!::ReadFile(file_.Get(), dst + total, ask, &read, &at) || read == 0) break;
            total += read;
        }
        return total;
    }

  private:
    Owner<FileTraits> file_;
};

class WindowsFileSystem final : public FileSystem {
  public:
    Text RunDirectory() override { return runDirectory_; }

    bool FileExists(const Text& name) override {
        if (name.Empty()) return false;
        WIN32_FIND_DATAW found;
        // FindFirstFileW also matches directories and wildcard patterns; the search handle closes
        // when search leaves scope.
        FindOwner search(FindFirstFileW(WideArg(name).Get(), &found));
        return static_cast<bool>(search);
    }

    bool CreateDirectory(const Text& name) override {
        if (name.Empty()) return false;
        return CreateDirectoryW(WideArg(name).Get(), nullptr) != 0;
    }

    Bytes ReadWholeFile(const Text& name) override {
        if (name.Empty()) return Bytes();
        Owner<FileTraits> file(CreateFileW(WideArg(name).Get(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
        LARGE_INTEGER size;
        // An unopenable file, an unreadable size or a file over 0x7FFFFFFF bytes gives empty
        // Bytes, since BlankBytes takes an int.
        if (!file || !GetFileSizeEx(file.Get(), &size) || size.QuadPart > 0x7FFFFFFF) return Bytes();
        Bytes data = BlankBytes(static_cast<int>(size.QuadPart));
        DWORD total = 0, read = 0;
        // One ReadFile may return fewer bytes than asked, so it loops; if the file shrinks or a
        // read fails, the buffer is cut to what arrived.
        while (total < data.Vec().size() &&
               ::ReadFile(file.Get(), data.Data() + total, static_cast<DWORD>(data.Vec().size() - total), &read,
                          nullptr) &&
               read > 0) {
            total += read;
        }
        data.Vec().resize(total);
        return data;
    }

    // Others may write, rename or remove the file meanwhile (the player holds a file for as long as
    // it plays); reads then end where the file does.
    std::unique_ptr<ReadableFile> OpenForReading(const Text& name) override {
        if (name.Empty()) return nullptr;
        Owner<FileTraits> file(CreateFileW(WideArg(name).Get(), GENERIC_READ,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return nullptr;
        return std::make_unique<WindowsReadableFile>(std::move(file));
    }

    bool RenameFile(const Text& from, const Text& to) override {
        if (from.Empty() || to.Empty()) return false;
        return MoveFileExW(WideArg(from).Get(), WideArg(to).Get(), 0) != 0;  // never replaces `to`
    }

    bool RemoveFile(const Text& name) override { return !name.Empty() && DeleteFileW(WideArg(name).Get()) != 0; }

  private:
    // Fixed once: the first use is at start-up.
    const Text runDirectory_ = RunDirectoryFromModulePath(ProgramPath());
};

}  // namespace

// A function-local static, built on the first call, which is when runDirectory_ is fixed.
FileSystem& PlatformFileSystem() {
    static WindowsFileSystem fs;
    return fs;
}
