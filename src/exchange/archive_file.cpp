#include "exchange/archive_file.h"

#include "common/files.h"
#include "common/program_folder.h"
#include "crypto/cert_store.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <vector>

namespace vardex {
namespace {

constexpr size_t kFlushSize = 1 << 20;
constexpr size_t kCompareBlock = 1 << 16;
constexpr const char* kTempPrefix = ".vardex-archive-";
// Often enough that another writer on the disk cannot take the margin between two checks
// unnoticed, seldom enough to cost nothing beside the writing.
constexpr std::uint64_t kSpaceCheckInterval = 16 * DownloadLimits::kMegabyte;

std::string InMegabytes(std::uint64_t bytes) {
    return std::to_string(bytes / DownloadLimits::kMegabyte) + " МБ";
}

[[noreturn]] void ThrowFileError(const std::string& what, const std::string& path, int error) {
    throw FileError(what + " " + path + ": " + std::strerror(error));
}

// A download holds an exclusive lock on its temporary file until the file has its name,
// and the kernel drops the lock when the process dies: a file whose lock can be taken was
// left behind by a download that will never finish.
bool IsAbandoned(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    const bool unlocked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return unlocked;
}

void RemoveAbandonedDownloads(const std::string& folder) {
    namespace fs = std::filesystem;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with(kTempPrefix) && entry.is_regular_file(error) &&
            !entry.is_symlink(error) && IsAbandoned(entry.path())) {
            fs::remove(entry.path(), error);
        }
    }
}

// Creates and locks a new temporary file. Another download may find the file in the
// moment between its creation and its lock and remove it as abandoned; then a new one is
// made.
int CreateLockedTempFile(const std::string& folder, std::string& path) {
    const std::string pattern = WithTrailingSeparator(folder) + kTempPrefix + "XXXXXX";
    for (;;) {
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            ThrowFileError("Не удалось создать файл в папке", folder, errno);
        }
        struct stat status {};
        if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &status) == 0 && status.st_nlink > 0) {
            path = name.data();
            return fd;
        }
        ::close(fd);
    }
}

// "R_20261213101500.zip" -> "R_20261213101500-2.zip"
std::string NumberedName(const std::string& path, int number) {
    const auto dot = path.rfind('.');
    const auto slash = path.rfind('/');
    const bool hasExtension =
        dot != std::string::npos && (slash == std::string::npos || dot > slash);
    const std::string stem = hasExtension ? path.substr(0, dot) : path;
    const std::string extension = hasExtension ? path.substr(dot) : "";
    return stem + "-" + std::to_string(number) + extension;
}

// Whether the regular file at `path` holds the same bytes as the file open at `fd`. When
// it does, the file's modification time becomes now: the archive has just arrived again,
// and the registry's age is read from that time.
bool TakeIfSame(int fd, const std::string& path) {
    const int existing = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (existing < 0) {
        return false;
    }
    struct stat ours {};
    struct stat theirs {};
    bool same = ::fstat(fd, &ours) == 0 && ::fstat(existing, &theirs) == 0 &&
                S_ISREG(theirs.st_mode) && ours.st_size == theirs.st_size;
    std::vector<char> a(kCompareBlock);
    std::vector<char> b(kCompareBlock);
    for (off_t offset = 0; same && offset < ours.st_size;) {
        const ssize_t n = ::pread(fd, a.data(), a.size(), offset);
        same = n > 0 && ::pread(existing, b.data(), size_t(n), offset) == n &&
               std::memcmp(a.data(), b.data(), size_t(n)) == 0;
        offset += n;
    }
    if (same) {
        ::futimens(existing, nullptr);
    }
    ::close(existing);
    return same;
}

// Renames into `path`, or into the first free numbered name beside it when an archive of
// that name is there already (two fetches within one second, or the same unloading
// named after its date twice): a saved archive is never replaced. An archive already there
// with the same bytes is the one saved: the new file goes and that name is returned.
// Returns the name used.
std::string RenameWithoutReplacing(int fd, const std::string& from, const std::string& path) {
    constexpr int kMaxNumber = 1000;
    for (int number = 1; number <= kMaxNumber; ++number) {
        const std::string target = number == 1 ? path : NumberedName(path, number);
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0) {
            return target;
        }
        // A file system without the flag: a hard link refuses an existing name as well.
        if (errno == EINVAL && ::link(from.c_str(), target.c_str()) == 0) {
            ::unlink(from.c_str());
            return target;
        }
        if (errno != EEXIST) {
            ThrowFileError("Не удалось записать файл", target, errno);
        }
        if (TakeIfSame(fd, target)) {
            ::unlink(from.c_str());
            return target;
        }
    }
    ThrowFileError("Не удалось записать файл", path, EEXIST);
}

// The folders where the program keeps the operator's keys, its settings and its state: a
// slot folder set there (by anybody who may change the settings) would have the service
// write and clean up archives beside the keys.
std::vector<std::string> ProgramsOwnFolders() {
    std::vector<std::string> folders = {StorePath(StoreKind::Machine)};
    if (const ProgramFolders own = CurrentFolders(); own.system) {
        folders.push_back(SystemSettingsFolder());
        folders.push_back(own.state);
    }
    return folders;
}

// The folder with links followed as far as it exists, without a trailing separator.
std::string ResolvedFolder(const std::string& folder) {
    std::error_code error;
    std::string resolved = std::filesystem::weakly_canonical(folder, error).string();
    while (resolved.size() > 1 && resolved.back() == '/') {
        resolved.pop_back();
    }
    return error ? std::string() : resolved;
}

void RefuseProgramsOwnFolder(const std::string& folder) {
    const std::string resolved = ResolvedFolder(folder);
    for (const std::string& own : ProgramsOwnFolders()) {
        const std::string ownResolved = ResolvedFolder(own);
        if (resolved.empty() || ownResolved.empty()) {
            continue;  // creating the folder reports the actual problem
        }
        if (resolved == ownResolved || resolved.starts_with(ownResolved + "/")) {
            throw FileError("Папка архивов " + folder + " находится в папке " + own +
                            ", где программа хранит ключи, настройки или свое состояние: "
                            "архивы туда не сохраняются, укажите другую папку");
        }
    }
}

}  // namespace

IncomingArchive::IncomingArchive(const std::string& folder, const DownloadLimits& limits)
    : m_folder(folder), m_limits(limits) {
    RefuseProgramsOwnFolder(folder);
    if (!EnsureFolder(folder)) {
        ThrowFileError("Не могу создать папку", folder, errno);
    }
    checkFreeSpace();
    m_nextSpaceCheck = kSpaceCheckInterval;
    RemoveAbandonedDownloads(folder);
    m_fd = CreateLockedTempFile(folder, m_tempPath);
    ::fchmod(m_fd, 0644);
    m_buffer.reserve(kFlushSize + 4096);
}

IncomingArchive::~IncomingArchive() {
    if (!m_tempPath.empty()) {
        ::unlink(m_tempPath.c_str());
    }
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

void IncomingArchive::append(std::string_view base64) {
    m_decoder.feed(base64, m_buffer);
    if (size() > m_limits.maxArchiveBytes) {
        throw DownloadLimitError("Архив реестра больше " + InMegabytes(m_limits.maxArchiveBytes) +
                                 " (MAXARCHIVESIZE), загрузка прервана");
    }
    if (m_buffer.size() >= kFlushSize) {
        flush();
    }
}

void IncomingArchive::checkFreeSpace() const {
    if (m_limits.minFreeBytes == 0) {
        return;
    }
    const std::uint64_t free = m_limits.freeSpace(m_folder);
    if (free < m_limits.minFreeBytes) {
        throw DownloadLimitError("На диске папки " + m_folder + " свободно " + InMegabytes(free) +
                                 ", меньше запаса " + InMegabytes(m_limits.minFreeBytes) +
                                 " (MINFREESPACE), загрузка архива прервана");
    }
}

void IncomingArchive::flush() {
    std::string_view bytes = m_buffer;
    while (!bytes.empty()) {
        const ssize_t n = ::write(m_fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowFileError("Не удалось записать файл", m_tempPath, errno);
        }
        bytes.remove_prefix(size_t(n));
        m_written += std::uint64_t(n);
    }
    m_buffer.clear();
    if (m_written >= m_nextSpaceCheck) {
        checkFreeSpace();
        m_nextSpaceCheck = m_written + kSpaceCheckInterval;
    }
}

std::string IncomingArchive::commit(const std::string& path, const Check& check) {
    flush();
    if (::fsync(m_fd) != 0) {
        ThrowFileError("Не удалось записать файл", m_tempPath, errno);
    }
    if (check) {
        check(m_tempPath);
    }
    // The descriptor, and with it the lock, stays open until the file has its name.
    const std::string saved = RenameWithoutReplacing(m_fd, m_tempPath, path);
    m_tempPath.clear();
    ::close(m_fd);
    m_fd = -1;
    const int folder = ::open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return saved;
}

}  // namespace vardex
