/*
 * Forwards each file operation to the FileSystem held in the seam, which the platform installs at
 * start-up and tests may replace. It also holds the default OpenForReading, which loads the whole
 * file into memory, and the helper that derives the run directory from the program's path.
 */
#include "util/Files.h"

#include "util/Seam.h"

namespace {
Seam<FileSystem> gFileSystem("file system");
FileSystem& Current() { return gFileSystem.Get(); }
}  // namespace

Text RunDirectoryFromModulePath(const Text& modulePath) {
    std::string_view path = modulePath.View();
    size_t lastBackslash = std::string_view::npos;
    for (size_t i = 0; i < path.size(); i++) {
        // A byte of 0x80 or more is taken as a lead byte of code page 936, so its next byte is
        // skipped.
        if (static_cast<uint8_t>(path[i]) >= 0x80) {
            i++;  // the trail byte may be 0x5C and is not a separator
        } else if (path[i] == '\\') {
            lastBackslash = i;
        }
    }
    // For example, C:\dir\a.exe gives C:\dir; a path with no backslash gives the absent text.
    if (lastBackslash == std::string_view::npos) return Text();
    return Text::Of(path.substr(0, lastBackslash));
}

std::unique_ptr<ReadableFile> FileSystem::OpenForReading(const Text& name) {
    // A name that FileExists rejects gives null; otherwise the whole content is read up front, so
    // a failed read yields a file over empty bytes.
    if (!FileExists(name)) return nullptr;
    return MemoryFile(ReadWholeFile(name).Vec());
}

Text RunDirectory() { return Current().RunDirectory(); }
bool FileExists(const Text& name) { return Current().FileExists(name); }
bool CreateDirectory(const Text& name) { return Current().CreateDirectory(name); }
Bytes ReadWholeFile(const Text& name) { return Current().ReadWholeFile(name); }
std::unique_ptr<ReadableFile> OpenForReading(const Text& name) { return Current().OpenForReading(name); }
bool RenameFile(const Text& from, const Text& to) { return Current().RenameFile(from, to); }
bool RemoveFile(const Text& name) { return Current().RemoveFile(name); }

FileSystem* SetFileSystemForTesting(FileSystem* fs) { return gFileSystem.SetForTesting(fs); }

void InstallPlatformFileSystem(FileSystem* fs) { gFileSystem.Install(fs); }
