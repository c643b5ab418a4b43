#pragma once

#include <optional>
#include <string>

namespace vardex {

// Where the program's files live. A portable install keeps everything in one folder:
// VARDEX_HOME when set, else the folder of the running executable. An executable installed
// in a system folder (/usr/bin, /usr/local/bin and their sbin) without VARDEX_HOME follows
// the file-system hierarchy instead: the settings in /etc/vardex, the program's state
// (error.log, vardex.status, vardex.startfail, the instance lock) in /var/lib/vardex.
// Every folder ends with a separator.
struct ProgramFolders {
    std::string program;   // the executable's own files: documents, the remote tool
    std::string settings;  // vardex.ini
    std::string state;     // what the program writes about itself
    bool system = false;   // the file-system hierarchy layout
};

inline constexpr const char* kSystemSettingsFolder = "/etc/vardex/";
inline constexpr const char* kSystemStateFolder = "/var/lib/vardex/";

// kSystemSettingsFolder, or the folder a test has put in its place, so that the rules of
// the shared settings folder can be tried on a folder of the test's own.
std::string SystemSettingsFolder();
void SetSystemSettingsFolderForTests(std::string folder);
// Whether the path names a file in the system settings folder.
bool IsInSystemSettingsFolder(const std::string& path);

// The rule itself, for an executable at that path and VARDEX_HOME as given.
ProgramFolders FoldersFor(const std::string& executablePath,
                          const std::optional<std::string>& vardexHome);

// The folders of the running program.
ProgramFolders CurrentFolders();

// The folder of the executable's own files (VARDEX_HOME when set).
std::string ProgramFolder();
// The folder of vardex.ini.
std::string SettingsFolder();
// The folder of error.log and the state files.
std::string StateFolder();

// The full path of the running executable.
std::string ExecutablePath();

}  // namespace vardex
