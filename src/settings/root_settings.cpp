/*
 * Makes the keys that run a program, load a library, name a file the program writes or steer the
 * DUMP registry checks come only from a root-owned root.ini in the system settings folder.
 * ReadRootSettings treats a missing file as empty, refuses a file not owned by root or writable by
 * group or others, and keeps only the root-only keys. LoadRootSettings turns that refusal into an
 * empty store, and RootSettingsProblem turns it into a message. Saving writes just those keys, and
 * the other helpers report root-only keys left in vardex.ini and Verba folders that others than
 * root could change.
 */
#include "settings/root_settings.h"

#include "common/files.h"
#include "common/program_folder.h"
#include "common/text.h"
#include "settings/settings_keys.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace vardex {
namespace {

// What runs or loads code or names a file the program writes, and what decides which
// registry is trusted enough to reach the filters that ONSAVE loads.
constexpr std::array kRootOnlyKeys = {keys::OnSave,    keys::RemoteTool,  keys::VerbaDir,
                                      keys::FileLog,   keys::MetricsFile, keys::DumpOgrn,
                                      keys::DumpRoots, keys::DumpShrink};

// A few lines; anything larger is not ours.
constexpr std::uint64_t kLargestRootSettingsFile = 64 * 1024;

// "ONSAVE, REMOTETOOL, ..." for the messages.
std::string RootOnlyKeyNames() {
    // The separator goes only between names, so one key gives "ONSAVE" with no leading comma.
    std::string names;
    for (const std::string_view key : kRootOnlyKeys) {
        names += (names.empty() ? "" : ", ") + std::string(key);
    }
    return names;
}

void RequireRootsOwn(const std::string& path, const struct stat& st) {
    if (st.st_uid != 0) {
        throw FileError("Файл " + path + " принадлежит не root");
    }
    // 022 is the group and others write bits; mode 0664 has 020 set, so it throws and prints "664"
    // (setuid, setgid and sticky bits are not shown).
    if ((st.st_mode & 022) != 0) {
        throw FileError("Файл " + path + " могут изменять не только root (права " +
                        std::to_string((st.st_mode >> 6) & 7) +
                        std::to_string((st.st_mode >> 3) & 7) + std::to_string(st.st_mode & 7) +
                        ")");
    }
}

SettingsStore ReadRootSettings(const std::string& rootPath) {
    SettingsStore store;
    struct stat st {};
    // Only a missing path counts as no file without reading; any other lstat result still goes on
    // to the read below.
    if (::lstat(rootPath.c_str(), &st) != 0 && errno == ENOENT) {
        return store;
    }
    // The ownership check runs on the stat the reader hands over for the file it opened, not on
    // the lstat above.
    store.parse(ReadRegularFileNoFollow(
        rootPath, kLargestRootSettingsFile,
        [&](const struct stat& opened) { RequireRootsOwn(rootPath, opened); }));
    // Lines for any other key in root.ini are dropped here, so root.ini can set nothing but the
    // root-only keys.
    SettingsStore onlyRootKeys;
    for (const std::string_view key : kRootOnlyKeys) {
        onlyRootKeys.set(key, store.get(key));
    }
    return onlyRootKeys;
}

}  // namespace

std::span<const std::string_view> RootOnlyKeys() {
    return kRootOnlyKeys;
}

bool IsRootOnlyKey(std::string_view key) {
    return std::any_of(kRootOnlyKeys.begin(), kRootOnlyKeys.end(),
                       [&](std::string_view rootKey) { return EqualsIgnoreCase(key, rootKey); });
}

std::string RootSettingsPathFor(const std::string& settingsPath) {
    // Any settings path outside the system folder gets an empty path, which callers take as a
    // portable install with no root.ini.
    return IsInSystemSettingsFolder(settingsPath) ? SystemSettingsFolder() + "root.ini"
                                                  : std::string();
}

SettingsStore LoadRootSettings(const std::string& rootPath) {
    try {
        return ReadRootSettings(rootPath);
    } catch (const FileError&) {
        return {};
    }
}

std::optional<std::string> RootSettingsProblem(const std::string& rootPath) {
    try {
        // The store is discarded; nullopt covers both a missing file and one that passes the
        // checks.
        ReadRootSettings(rootPath);
        return std::nullopt;
    } catch (const FileError& e) {
        return std::string(e.what()) + ": параметры " + RootOnlyKeyNames() +
               " из него не действуют. Файл должен принадлежать root с правами 0644";
    }
}

void SaveRootSettings(const SettingsStore& store, const std::string& rootPath) {
    // The same filtering as on reading, so no other key of the store ever reaches root.ini.
    SettingsStore onlyRootKeys;
    for (const std::string_view key : kRootOnlyKeys) {
        onlyRootKeys.set(key, store.get(key));
    }
    // The text reaches root.ini only through commit, after the whole text is written.
    PendingFile file(rootPath, 0644);
    file.write(onlyRootKeys.serialize());
    file.commit();
}

std::string RootOnlyKeyRefusal(std::string_view key) {
    const std::string name(key);
    return "Параметр " + name +
           " на этом компьютере задает только root: он запускает программу, загружает "
           "библиотеку, указывает файл, который пишет программа, или решает, какому реестру "
           "доверять. Выполните sudo vardex config set " +
           name + " ЗНАЧЕНИЕ";
}

std::optional<std::string> IgnoredRootOnlyKeysProblem(const std::string& settingsPath) {
    // Only settings files of the system folder have root-only keys that do not count.
    if (RootSettingsPathFor(settingsPath).empty()) {
        return std::nullopt;
    }
    SettingsStore store;
    try {
        store.parse(ReadRegularFileNoFollow(settingsPath, 4 * 1024 * 1024));
    } catch (const FileError&) {
        // A missing or unreadable vardex.ini is not this check's finding, so it reports nothing.
        return std::nullopt;
    }
    std::string ignored;
    for (const std::string_view key : kRootOnlyKeys) {
        // Only keys with a non-empty value are named; an empty line for a key is not reported.
        if (!store.get(key).empty()) {
            ignored += (ignored.empty() ? "" : ", ") + std::string(key);
        }
    }
    if (ignored.empty()) {
        return std::nullopt;
    }
    return "В " + settingsPath + " заданы " + ignored +
           ": там они не действуют, их задает только root в " + RootSettingsPathFor(settingsPath) +
           " (sudo vardex config set КЛЮЧ ЗНАЧЕНИЕ)";
}

std::optional<std::string> VerbaFolderProblem(const std::string& folder) {
    if (folder.empty()) {
        return std::nullopt;
    }
    // A relative folder is refused outright, before any folder on disk is looked at.
    if (!folder.starts_with('/')) {
        return "VERBADIR " + folder + " указан не полным путем: библиотеки из него не загружаются";
    }
    // Walks from the folder up to "/", checking each folder; for /opt/verba that is /opt/verba,
    // /opt and then "/".
    for (std::string current = folder;;) {
        struct stat st {};
        // A folder stat cannot read is skipped. An owner other than root always fails; group or
        // others write fails unless the sticky bit is set, so a root-owned 1777 folder passes.
        if (::stat(current.c_str(), &st) == 0 &&
            (st.st_uid != 0 || ((st.st_mode & 022) != 0 && !(st.st_mode & S_ISVTX)))) {
            return "папку " + current + " (VERBADIR " + folder +
                   ") может изменять не только root: библиотеку, положенную туда, программа "
                   "загрузит с правами того, кто ее запустил";
        }
        if (current == "/") {
            return std::nullopt;
        }
        current = FolderOf(current);
        // An empty or "." parent is taken as "/", so the next pass checks the root folder and the
        // walk ends there.
        if (current.empty() || current == ".") {
            current = "/";
        }
    }
}

}  // namespace vardex
