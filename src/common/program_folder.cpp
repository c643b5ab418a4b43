/*
 * Decides where program, settings and state files live, from VARDEX_HOME and the executable's
 * folder. CurrentFolders re-reads the environment and /proc/self/exe on every call. The system
 * settings folder is a static that tests can repoint; IsInSystemSettingsFolder compares against
 * it, while FoldersFor always uses the fixed constant.
 */
#include "common/program_folder.h"

#include "common/files.h"

#include <cstdlib>
#include <filesystem>
#include <utility>

namespace vardex {
namespace {

// Compared as whole strings, so a subfolder such as /usr/bin/tools/ does not count as a system
// folder.
constexpr const char* kSystemBinaryFolders[] = {"/usr/bin/",        "/usr/local/bin/", "/usr/sbin/",
                                                "/usr/local/sbin/", "/bin/",           "/sbin/"};

std::string& SystemSettingsFolderSlot() {
    static std::string folder = kSystemSettingsFolder;
    return folder;
}

}  // namespace

std::string SystemSettingsFolder() {
    return SystemSettingsFolderSlot();
}

void SetSystemSettingsFolderForTests(std::string folder) {
    // The separator is added so that the comparison in IsInSystemSettingsFolder matches.
    SystemSettingsFolderSlot() = WithTrailingSeparator(std::move(folder));
}

bool IsInSystemSettingsFolder(const std::string& path) {
    // E.g. "/etc/vardex/vardex.ini" gives "/etc/vardex/", which matches; a file in a subfolder
    // does not.
    return WithTrailingSeparator(FolderOf(path)) == SystemSettingsFolder();
}

std::string ExecutablePath() {
    std::error_code error;
    const auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    // On failure the path is empty, and FoldersFor then gives the portable layout in "./".
    return error ? std::string() : path.string();
}

ProgramFolders FoldersFor(const std::string& executablePath,
                          const std::optional<std::string>& vardexHome) {
    // An empty VARDEX_HOME counts as unset.
    if (vardexHome && !vardexHome->empty()) {
        const std::string home = WithTrailingSeparator(*vardexHome);
        return {home, home, home, false};
    }
    const std::string folder = WithTrailingSeparator(FolderOf(executablePath));
    for (const char* system : kSystemBinaryFolders) {
        if (folder == system) {
            return {folder, kSystemSettingsFolder, kSystemStateFolder, true};
        }
    }
    return {folder, folder, folder, false};
}

ProgramFolders CurrentFolders() {
    const char* home = std::getenv("VARDEX_HOME");
    return FoldersFor(ExecutablePath(),
                      home ? std::optional<std::string>(home) : std::optional<std::string>());
}

std::string ProgramFolder() {
    return CurrentFolders().program;
}

std::string SettingsFolder() {
    return CurrentFolders().settings;
}

std::string StateFolder() {
    return CurrentFolders().state;
}

}  // namespace vardex
