/*
 * Builds the text of the program's systemd service unit. The executable path is checked, its
 * percent signs are doubled, and it is quoted when it holds a space. The writable folders are the
 * executable's folder plus the settings' folders, normalized and deduplicated, each written as an
 * optional ReadWritePaths line. PrivateTmp and read-only home protection are added only when no
 * writable folder lies under the folders they would hide or lock. A rejected path throws
 * UnitPathError, and no text is returned then.
 */
#include "app/service_unit.h"

#include "common/files.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

namespace vardex {
namespace {

// Rejects an empty or relative path, and any path holding quotes, backslashes, control characters
// below 0x20 or DEL, since these would change how systemd reads the line.
void CheckUnitPath(const std::string& path) {
    const bool bad = std::any_of(path.begin(), path.end(), [](char c) {
        // The cast keeps UTF-8 bytes (0x80 and above, negative as a signed char) from counting as
        // control characters, so Cyrillic folder names pass.
        return c == '"' || c == '\'' || c == '\\' || (unsigned char)c < 0x20 || c == 0x7f;
    });
    if (path.empty() || path[0] != '/' || bad) {
        throw UnitPathError("Путь " + path +
                            " нельзя записать в описание службы systemd: нужен полный путь "
                            "без кавычек, обратной косой черты и управляющих символов");
    }
}

// systemd expands %-specifiers in these settings, and "%%" yields a literal percent: "/opt/50%/x"
// becomes "/opt/50%%/x".
std::string DoublePercents(const std::string& path) {
    std::string text;
    for (char c : path) {
        text += c == '%' ? "%%" : std::string(1, c);
    }
    return text;
}

// "/a/./b/../c/" -> "/a/c", so that a folder in /tmp is seen as such; the root stays "/".
std::string NormalFolder(const std::string& folder) {
    // lexically_normal works on the text alone, so symbolic links are not resolved.
    std::string path = std::filesystem::path(folder).lexically_normal().string();
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// Compares whole path components: "/tmp/a" and "/tmp" are within "/tmp", but "/tmpx" is not.
bool IsWithin(const std::string& path, std::string_view folder) {
    return path == folder ||
           (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
            path[folder.size()] == '/');
}

bool AnyWithin(const std::vector<std::string>& paths,
               std::initializer_list<std::string_view> folders) {
    return std::any_of(paths.begin(), paths.end(), [&](const std::string& path) {
        return std::any_of(folders.begin(), folders.end(),
                           [&](std::string_view folder) { return IsWithin(path, folder); });
    });
}

}  // namespace

// Quotes only when there is a space, because ExecStart splits on whitespace: "/opt/my app/vardex"
// becomes "\"/opt/my app/vardex\"".
std::string UnitExecPath(const std::string& exePath) {
    CheckUnitPath(exePath);
    const std::string text = DoublePercents(exePath);
    return text.find(' ') == std::string::npos ? text : "\"" + text + "\"";
}

std::string ServiceUnitText(const std::string& exePath, const std::string& description,
                            const std::vector<std::string>& writableFolders) {
    // Runs first, so a bad executable path throws before any folder is looked at.
    const std::string execStart = UnitExecPath(exePath);

    // The executable's folder is taken as FolderOf returns it, without NormalFolder, so a settings
    // folder matches it only when spelled the same way.
    std::vector<std::string> folders{FolderOf(exePath)};
    for (const std::string& folder : writableFolders) {
        // Empty entries are skipped rather than passed to CheckUnitPath, which would throw on
        // them.
        if (folder.empty()) {
            continue;
        }
        // The raw text is checked before normalizing, so a relative entry such as "data/.." throws
        // instead of being rewritten.
        CheckUnitPath(folder);
        const std::string normal = NormalFolder(folder);
        // Duplicates after normalization are dropped: "/data/" and "/data/./b/.." give one line.
        if (std::find(folders.begin(), folders.end(), normal) == folders.end()) {
            folders.push_back(normal);
        }
    }

    // The description is percent-escaped but not checked.
    std::string text = "[Unit]\nDescription=" + DoublePercents(description) +
                       "\nAfter=network-online.target\nWants=network-online.target\n\n"
                       "[Service]\nType=notify\nExecStart=" +
                       execStart +
                       "\nRestart=on-failure\nRestartSec=30\nNotifyAccess=main\n"
                       "NoNewPrivileges=yes\nProtectSystem=full\n";
    // The "-" lets the service start while a folder is still missing.
    for (const std::string& folder : folders) {
        // The quotes keep a folder with spaces as one path.
        text += "ReadWritePaths=\"-" + DoublePercents(folder) + "\"\n";
    }
    // A private /tmp would hide the archives from everyone else; a read-only home
    // would refuse writes to the folders there.
    if (!AnyWithin(folders, {"/tmp", "/var/tmp"})) {
        text += "PrivateTmp=yes\n";
    }
    if (!AnyWithin(folders, {"/home", "/root", "/run/user"})) {
        text += "ProtectHome=read-only\n";
    }
    text += "\n[Install]\nWantedBy=multi-user.target\n";
    return text;
}

}  // namespace vardex
