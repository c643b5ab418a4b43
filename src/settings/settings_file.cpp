#include "settings/settings_file.h"

#include "common/files.h"
#include "common/program_folder.h"
#include "log/work_log.h"
#include "settings/settings_keys.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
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

// An exclusive flock on the folder of the file. flock locks belong to the open file
// description, so two threads of one process exclude each other as two processes do.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder)
        : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        // A folder that cannot be opened cannot be locked; the save itself then reports
        // the actual problem.
        if (m_fd >= 0) {
            while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FolderLock() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int m_fd;
};

void SetIfEmpty(SettingsStore& store, std::string_view key, std::string_view value) {
    if (store.get(key).empty()) {
        store.set(key, value);
    }
}

}  // namespace

std::string SettingsFilePath() {
    return SettingsFolder() + "vardex.ini";
}

bool LoadSettings(SettingsStore& store, const std::string& path) {
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists) {
        store.parse(ReadRegularFile(path, kLargestSettingsFile));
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
    const std::string target = SaveTarget(path);
    const SettingsFileAccess access = SettingsFileAccessFor(target);
    try {
        PendingFile file(target, access.mode);
        if (access.group) {
            file.setGroup(*access.group);
        }
        file.write(store.serialize());
        file.commit();
    } catch (const FileError& e) {
        const std::string folder = WithTrailingSeparator(FolderOf(target));
        if (folder == kSystemSettingsFolder && ::access(folder.c_str(), W_OK) != 0 &&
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
    const std::string target = SaveTarget(path);
    FolderLock lock(FolderOf(target));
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
