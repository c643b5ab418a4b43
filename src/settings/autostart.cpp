/*
 * Locates, checks and writes the desktop autostart entry that starts the program hidden. The
 * folder follows XDG_CONFIG_HOME, then HOME. The entry is written only when absent and removed
 * when no longer wanted.
 */
#include "settings/autostart.h"

#include "common/files.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace vardex {

std::string AutostartFilePath() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (configHome && *configHome) {
        base = configHome;
    } else {
        const char* home = std::getenv("HOME");
        // With no HOME either, the base becomes "/.config".
        base = std::string(home ? home : "") + "/.config";
    }
    return WithTrailingSeparator(base) + "autostart/Vardex.desktop";
}

bool AutostartExists() {
    struct stat st {};
    // Uses lstat, so a dangling link still counts as an existing entry.
    return ::lstat(AutostartFilePath().c_str(), &st) == 0;
}

std::string AutostartEntryText(const std::string& executablePath) {
    std::string quoted;
    for (const char c : executablePath) {
        // Inside the quoted Exec value these four characters are escaped with a backslash, and "%"
        // is doubled because it starts a field code: /opt/a$b%c becomes /opt/a\$b%%c.
        if (c == '"' || c == '`' || c == '$' || c == '\\') {
            quoted.push_back('\\');
        }
        if (c == '%') {
            quoted.push_back('%');
        }
        quoted.push_back(c);
    }
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Vardex\n"
           "Exec=\"" +
           quoted +
           "\" /hide\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

void UpdateAutostart(bool wanted, const std::string& executablePath) {
    const std::string path = AutostartFilePath();
    if (wanted) {
        if (!AutostartExists()) {
            EnsureFolder(FolderOf(path));
            WriteFileAtomically(path, AutostartEntryText(executablePath));
        }
    } else if (AutostartExists()) {
        ::unlink(path.c_str());
    }
}

}  // namespace vardex
