#include "common/pending_folder.h"

#include "common/files.h"
#include "common/output_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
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

}  // namespace

PendingFolder::PendingFolder(const std::string& path) : m_path(path) {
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
    const std::string parent = FolderOf(m_target);
    EnsureFolder(parent);
    std::string pattern = m_target + ".tmp-XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) {
        ThrowFolderError(m_path, errno);
    }
    m_tempPath.assign(name.data());
    // mkdtemp makes it private; the lists are for other programs to read.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::chmod(m_tempPath.c_str(), 0777 & ~mask) != 0) {
        const int error = errno;
        RemoveQuietly(m_tempPath);
        ThrowFolderError(m_path, error);
    }
}

PendingFolder::~PendingFolder() {
    if (!m_committed) {
        RemoveQuietly(m_tempPath);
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
