#include "common/pending_folder.h"

#include "common/files.h"
#include "common/output_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

namespace vardex {
namespace {

[[noreturn]] void ThrowFolderError(const std::string& path, int error) {
    throw FileError("Не удалось записать папку " + path + ": " + std::strerror(error));
}

bool SyncFolder(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

void RemoveQuietly(const std::string& path) {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

// mkdtemp's six characters after the prefix, nothing more.
bool IsTemporaryName(const std::string& name, const std::string& prefix) {
    return name.size() == prefix.size() + 6 && name.starts_with(prefix);
}

// A run killed before it could commit or clean up (SIGKILL, a crash, power lost) leaves
// its temporary folder behind, as large as the lists. A live run holds a lock on its own
// from right after creating it, and one that has just created it changed it a moment ago:
// a folder of ours that is unlocked and unchanged for a minute is abandoned.
void RemoveAbandonedSiblings(const std::string& target, const std::string& own) {
    constexpr std::time_t kQuietSeconds = 60;
    const std::filesystem::path targetPath(target);
    const std::string prefix = targetPath.filename().string() + ".tmp-";
    const std::time_t now = std::time(nullptr);
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(targetPath.parent_path(), error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string path = it->path().string();
        struct stat info {};
        if (!IsTemporaryName(it->path().filename().string(), prefix) || path == own ||
            ::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::geteuid() || now - info.st_mtime < kQuietSeconds) {
            continue;
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            RemoveQuietly(path);
        }
        ::close(fd);
    }
}

// The first entry of the folder that a run did not write, or empty when there is none.
std::string ForeignEntry(const std::string& folder, const std::vector<std::string>& ownNames) {
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator(folder, error);
         !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
            std::find(ownNames.begin(), ownNames.end(), name) == ownNames.end()) {
            return name;
        }
    }
    return error ? std::string("(") + error.message() + ")" : std::string();
}

}  // namespace

PendingFolder::PendingFolder(const std::string& path, std::vector<std::string> ownNames)
    : m_path(path) {
    // "DIR/" names DIR: the temporary folder goes beside it, not into it.
    std::string named = path;
    while (named.size() > 1 && named.back() == '/') {
        named.pop_back();
    }
    m_target = FollowLinks(named);
    struct stat info {};
    if (::lstat(m_target.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) {
        throw FileError("Не удалось записать папку " + m_path + ": это не папка");
    }
    if (::lstat(m_target.c_str(), &info) == 0) {
        if (const std::string foreign = ForeignEntry(m_target, ownNames); !foreign.empty()) {
            throw FileError("Папка " + m_path + " содержит " + foreign +
                            ", чего программа туда не писала: она заменяет только пустую папку "
                            "или папку своих прежних файлов. Укажите новую или пустую папку");
        }
    }
    const std::string parent = FolderOf(m_target);
    EnsureFolder(parent);
    std::string pattern = m_target + ".tmp-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) {
        ThrowFolderError(m_path, errno);
    }
    m_tempPath.assign(name.data());
    // mkdtemp makes it private; the files are for other programs to read, but never to
    // change (a umask of 000 must not open it to all).
    if (::chmod(m_tempPath.c_str(), 0755) != 0) {
        const int error = errno;
        RemoveQuietly(m_tempPath);
        ThrowFolderError(m_path, error);
    }
    // Held while this object lives: the folder is in use, not abandoned.
    m_lockFd = ::open(m_tempPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_lockFd >= 0) {
        ::flock(m_lockFd, LOCK_EX | LOCK_NB);
    }
    RemoveAbandonedSiblings(m_target, m_tempPath);
}

PendingFolder::~PendingFolder() {
    if (!m_committed) {
        RemoveQuietly(m_tempPath);
    }
    if (m_lockFd >= 0) {
        ::close(m_lockFd);
    }
}

void PendingFolder::commit() {
    if (!SyncFolder(m_tempPath)) {
        ThrowFolderError(m_path, errno);
    }
    // With an older folder there, the two trade places in one step, so that the path
    // never names nothing; the older one then lies under the temporary name.
    std::string older = m_tempPath;
    if (::renameat2(AT_FDCWD, m_tempPath.c_str(), AT_FDCWD, m_target.c_str(), RENAME_EXCHANGE) !=
        0) {
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system that cannot exchange: the older folder steps aside first, and
            // for a moment the path names nothing.
            older = m_tempPath + ".old";
            if (::rename(m_target.c_str(), older.c_str()) != 0 && errno != ENOENT) {
                ThrowFolderError(m_path, errno);
            }
        } else if (errno != ENOENT) {
            ThrowFolderError(m_path, errno);
        }
        if (::rename(m_tempPath.c_str(), m_target.c_str()) != 0) {
            const int error = errno;
            ::rename(older.c_str(), m_target.c_str());
            ThrowFolderError(m_path, error);
        }
    }
    m_committed = true;
    SyncFolder(FolderOf(m_target));
    RemoveQuietly(older);
}

}  // namespace vardex
