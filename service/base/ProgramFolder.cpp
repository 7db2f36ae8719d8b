/*
 * Finds files relative to the running binary's folder, read from the /proc/self/exe link; any
 * failure gives an empty folder and then no match.
 */
#include "base/ProgramFolder.h"

namespace fs = std::filesystem;

fs::path ProgramFolder() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::path() : program.parent_path();
}

std::optional<fs::path> FindBesideProgram(std::initializer_list<fs::path> relatives) {
    const fs::path folder = ProgramFolder();
    if (folder.empty()) return std::nullopt;
    for (const fs::path& relative : relatives) {
        std::error_code error;
        // lexically_normal folds ".." textually: "../share/x" from /opt/app/bin names
        // /opt/app/share/x.
        const fs::path candidate = (folder / relative).lexically_normal();
        if (fs::is_regular_file(candidate, error)) return candidate;
    }
    return std::nullopt;
}
