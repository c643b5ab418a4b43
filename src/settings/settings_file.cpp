#include "settings/settings_file.h"

#include "common/files.h"
#include "common/program_folder.h"
#include "common/user_account.h"
#include "log/work_log.h"
#include "settings/root_settings.h"
#include "settings/settings_keys.h"
#include "settings/settings_lock.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vardex {
namespace {

// Far beyond any real settings file, which is a few kilobytes.
constexpr std::uint64_t kLargestSettingsFile = 4 * 1024 * 1024;

// As many links in a row as the kernel follows before it gives up with ELOOP.
constexpr int kMaxLinkHops = 40;

[[noreturn]] void ThrowSaveError(const std::string& path, int error) {
    throw FileError("Не удалось записать файл " + path + ": " + std::strerror(error));
}

// The file a save replaces. A symbolic link is followed to its final target, so that the
// new settings reach that file and the link stays a link; a dangling link leads to the
// file it names, which the save creates. Anything else is the path itself.
std::string SaveTarget(const std::string& path) {
    std::string current = path;
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return current;
        }
        if (char* resolved = ::realpath(current.c_str(), nullptr)) {
            std::string target(resolved);
            std::free(resolved);
            return target;
        }
        std::vector<char> target(PATH_MAX);
        const ssize_t length = ::readlink(current.c_str(), target.data(), target.size());
        if (length < 0) {
            ThrowSaveError(path, errno);
        }
        const std::string next(target.data(), size_t(length));
        current = next.starts_with('/') ? next : FolderOf(current) + "/" + next;
    }
    ThrowSaveError(path, ELOOP);
}

void SetIfEmpty(SettingsStore& store, std::string_view key, std::string_view value) {
    if (store.get(key).empty()) {
        store.set(key, value);
    }
}

// The file a settings path of the system folder stands for. Members of the group may
// put entries there, so only root's own links are followed, and only once: the load and
// the save then use the same file. Another user's link, or one that leads nowhere, is
// refused for every caller, root and the service's user included.
std::string SystemSettingsTarget(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        return path;
    }
    if (st.st_uid != 0) {
        throw FileError("Файл настроек " + path + " является символической ссылкой пользователя " +
                        UserNameOf(st.st_uid) + ": в папке " + FolderOf(path) +
                        " программа следует только ссылкам root");
    }
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (!resolved) {
        throw FileError("Символическая ссылка " + path +
                        " не ведет к файлу: " + std::strerror(errno));
    }
    std::string target(resolved);
    std::free(resolved);
    return target;
}

std::string SettingsTarget(const std::string& path) {
    return IsInSystemSettingsFolder(path) ? SystemSettingsTarget(path) : SaveTarget(path);
}

// Whether this user may rename a new file over the target. In a folder with the sticky
// bit only root, the folder's owner and the file's owner may, which is what keeps the
// members of the group from replacing root's files there.
bool MayReplace(const std::string& target) {
    struct stat folder {};
    struct stat file {};
    if (::stat(FolderOf(target).c_str(), &folder) != 0 || !(folder.st_mode & S_ISVTX)) {
        return true;
    }
    const uid_t user = ::geteuid();
    return user == 0 || folder.st_uid == user || ::lstat(target.c_str(), &file) != 0 ||
           file.st_uid == user;
}

// Writes the settings into the existing file itself, for a user who may write the file but
// not replace it. The text is a few kilobytes, written in one call and then cut to length.
void RewriteInPlace(const std::string& target, std::string_view bytes) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        ThrowSaveError(target, errno);
    }
    struct stat st {};
    bool written = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!written) {
        errno = EINVAL;
    }
    for (std::size_t done = 0; written && done < bytes.size();) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, off_t(done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        written = n > 0;
        done += n > 0 ? std::size_t(n) : 0;
    }
    written = written && ::ftruncate(fd, off_t(bytes.size())) == 0 && ::fsync(fd) == 0;
    const int error = errno;
    ::close(fd);
    if (!written) {
        ThrowSaveError(target, error);
    }
}

void WriteSettingsFile(const std::string& target, const std::string& bytes) {
    if (!MayReplace(target)) {
        RewriteInPlace(target, bytes);
        return;
    }
    const SettingsFileAccess access = SettingsFileAccessFor(target);
    PendingFile file(target, access.mode);
    if (access.group) {
        file.setGroup(*access.group);
    }
    file.write(bytes);
    file.commit();
}

// The root-only keys are saved into root.ini when root changes them; anybody else
// changing one is refused. vardex.ini keeps the lines it had of them (they do not count
// there, and `config check` says so), except those root has just set in their place.
SettingsStore SplitRootOnlyKeys(const SettingsStore& store, const std::string& target,
                                const std::string& rootPath) {
    const SettingsStore rootSettings = LoadRootSettings(rootPath);
    bool rootChanged = false;
    for (const std::string_view key : RootOnlyKeys()) {
        if (store.get(key) != rootSettings.get(key)) {
            if (::geteuid() != 0) {
                throw FileError(RootOnlyKeyRefusal(key));
            }
            rootChanged = true;
        }
    }
    if (rootChanged) {
        SaveRootSettings(store, rootPath);
    }
    SettingsStore onDisk;
    try {
        onDisk.parse(ReadRegularFileNoFollow(target, kLargestSettingsFile));
    } catch (const FileError&) {
        // No file yet: nothing of its own to keep.
    }
    SettingsStore forFile = store;
    for (const std::string_view key : RootOnlyKeys()) {
        const bool setByRoot = store.get(key) != rootSettings.get(key);
        forFile.set(key, setByRoot ? std::string() : onDisk.get(key));
    }
    return forFile;
}

}  // namespace

std::string SettingsFilePath() {
    return SettingsFolder() + "vardex.ini";
}

bool LoadSettings(SettingsStore& store, const std::string& path) {
    const std::string rootPath = RootSettingsPathFor(path);
    bool exists = false;
    if (rootPath.empty()) {
        struct stat st {};
        exists = ::stat(path.c_str(), &st) == 0;
        if (exists) {
            store.parse(ReadRegularFile(path, kLargestSettingsFile));
        }
    } else {
        const std::string target = SystemSettingsTarget(path);
        struct stat st {};
        exists = ::lstat(target.c_str(), &st) == 0;
        if (exists) {
            store.parse(ReadRegularFileNoFollow(target, kLargestSettingsFile));
        }
        const SettingsStore rootSettings = LoadRootSettings(rootPath);
        for (const std::string_view key : RootOnlyKeys()) {
            store.set(key, rootSettings.get(key));
        }
    }
    if (exists) {
        SetWorkLogPath(store.get(keys::FileLog));
    }
    SetIfEmpty(store, keys::RequeryCnt, "5");
    SetIfEmpty(store, keys::JottingCheck, "1");
    return exists;
}

SettingsFileAccess SettingsFileAccessFor(const std::string& target,
                                         const std::string& systemFolder) {
    const std::string folder = WithTrailingSeparator(FolderOf(target));
    if (folder != WithTrailingSeparator(systemFolder)) {
        return {};
    }
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 || ::stat(folder.c_str(), &st) == 0) {
        // Never others' rights: the file holds the stored passwords.
        return {S_ISREG(st.st_mode) ? mode_t(st.st_mode & 0660) : mode_t(0660), st.st_gid};
    }
    return {};
}

void SaveSettings(SettingsStore& store, const std::string& path) {
    SetIfEmpty(store, keys::CountP, "5");
    const std::string target = SettingsTarget(path);
    const std::string rootPath = RootSettingsPathFor(path);
    try {
        WriteSettingsFile(target, rootPath.empty()
                                      ? store.serialize()
                                      : SplitRootOnlyKeys(store, target, rootPath).serialize());
    } catch (const FileError& e) {
        const std::string folder = WithTrailingSeparator(FolderOf(target));
        if (folder == SystemSettingsFolder() && ::access(folder.c_str(), W_OK) != 0 &&
            errno == EACCES) {
            throw FileError(std::string(e.what()) + ". Изменять настройки в папке " + folder +
                            " могут root и члены ее группы: выполните команду через sudo или "
                            "вступите в группу (sudo usermod -aG vardex ИМЯ) и войдите в систему "
                            "заново");
        }
        throw;
    }
}

SettingsStore UpdateSettingsFile(const std::function<void(SettingsStore&)>& change,
                                 const std::string& path) {
    SettingsFolderLock lock(FolderOf(SettingsTarget(path)));
    SettingsStore store;
    LoadSettings(store, path);
    change(store);
    SaveSettings(store, path);
    return store;
}

void SaveSettingsValues(SettingsStore& store, const SettingsValues& values,
                        const std::string& path) {
    for (const auto& [key, value] : values) {
        store.set(key, value);
    }
    const SettingsStore saved = UpdateSettingsFile(
        [&](SettingsStore& current) {
            for (const auto& [key, value] : values) {
                current.set(key, value);
            }
        },
        path);
    // The save filled its default into the file; the caller's copy must read the same, or
    // it would take an empty COUNTP for "no limit" while the file says 5.
    if (store.get(keys::CountP).empty()) {
        store.set(keys::CountP, saved.get(keys::CountP));
    }
}

}  // namespace vardex
