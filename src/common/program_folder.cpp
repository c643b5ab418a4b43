#include "common/program_folder.h"

#include "common/files.h"

#include <cstdlib>
#include <filesystem>

namespace vardex {

std::string ExecutablePath() {
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : path.string();
}

std::string ProgramFolder() {
    const char* home = std::getenv("VARDEX_HOME");
    if (home && *home) {
        return WithTrailingSeparator(home);
    }
    return WithTrailingSeparator(FolderOf(ExecutablePath()));
}

}  // namespace vardex
