/*
 * Reads and writes whole files with POSIX calls and reports failures as FileError messages naming
 * the path and the system error. Reads go through ReadUpTo, which enforces a byte limit while
 * reading. The regular-file readers first check type and size on the opened descriptor. Writes
 * that must not leave a half-written target go through PendingFile, which fills a hidden temporary
 * beside the target and renames it over the target on commit.
 */
#include "common/files.h"

#include "common/event_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

namespace vardex {
namespace {

[[noreturn]] void ThrowFileError(const std::string& what, const std::string& path, int error) {
    throw FileError(what + " " + path + ": " + std::strerror(error));
}

// Owns a descriptor and closes it on scope exit, so the throwing paths below do not leak it.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

int OpenForReading(const std::string& path, int flags = 0) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | flags);
    if (fd < 0) {
        ThrowFileError("Не удалось открыть файл", path, errno);
    }
    return fd;
}

[[noreturn]] void ThrowTooLarge(const std::string& path, std::uint64_t maxBytes) {
    throw FileError("Файл " + path + " слишком большой: больше " + std::to_string(maxBytes) +
                    " байт");
}

// Up to the end of the file; more than maxBytes is an error.
std::string ReadUpTo(int fd, const std::string& path, std::uint64_t maxBytes) {
    std::string data;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            ThrowFileError("Не удалось прочитать файл", path, errno);
        }
        if (n == 0) {
            break;
        }
        // The limit is checked before appending, so a file of exactly maxBytes is accepted and one
        // byte more throws.
        if (data.size() + size_t(n) > maxBytes) {
            ThrowTooLarge(path, maxBytes);
        }
        data.append(buffer, size_t(n));
    }
    return data;
}

std::string ReadRegularFileOpened(const std::string& path, std::uint64_t maxBytes, int flags,
                                  const OpenedFileCheck& check) {
    // Non-blocking, so that opening a FIFO does not wait for a writer.
    int raw = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | flags);
    // With O_NOFOLLOW, a symbolic link as the last path part makes open fail with ELOOP, which
    // gets its own message.
    if (raw < 0 && errno == ELOOP && (flags & O_NOFOLLOW)) {
        throw FileError("Файл " + path +
                        " является символической ссылкой: по ней программа не читает");
    }
    if (raw < 0) {
        ThrowFileError("Не удалось открыть файл", path, errno);
    }
    const FileDescriptor fd(raw);
    // Type and size are taken from the opened descriptor, not the path, so they describe the file
    // that is then read.
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0) {
        ThrowFileError("Не удалось прочитать файл", path, errno);
    }
    if (!S_ISREG(st.st_mode)) {
        throw FileError("Файл " + path + " не является обычным файлом");
    }
    // The stat size refuses a large file before reading; ReadUpTo checks again while reading,
    // since the file can grow.
    if (std::uint64_t(st.st_size) > maxBytes) {
        ThrowTooLarge(path, maxBytes);
    }
    // The optional check gets the same stat result before any byte is read.
    if (check) {
        check(st);
    }
    return ReadUpTo(fd.get(), path, maxBytes);
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        // write may accept only part of the bytes; the loop continues where it stopped and retries
        // after EINTR. On false, errno holds the cause.
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(size_t(n));
    }
    return true;
}

std::string ReadFileData(const std::string& path) {
    const FileDescriptor fd(OpenForReading(path));
    return ReadUpTo(fd.get(), path, UINT64_MAX);
}

std::string ReadRegularFile(const std::string& path, std::uint64_t maxBytes) {
    return ReadRegularFileOpened(path, maxBytes, 0, {});
}

std::string ReadRegularFileNoFollow(const std::string& path, std::uint64_t maxBytes,
                                    const OpenedFileCheck& check) {
    return ReadRegularFileOpened(path, maxBytes, O_NOFOLLOW, check);
}

PendingFile::PendingFile(std::string path, mode_t mode) : m_path(std::move(path)) {
    // The temporary lies in the target's folder, so the final rename does not cross file systems,
    // and its leading dot hides it. mkostemp replaces the six X's in a writable NUL-terminated
    // copy.
    std::string temp = FolderOf(m_path) + "/." + FileNameOf(m_path) + ".XXXXXX";
    std::vector<char> pattern(temp.begin(), temp.end());
    pattern.push_back('\0');
    m_fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (m_fd < 0) {
        ThrowFileError("Не удалось создать файл", m_path, errno);
    }
    m_tempPath.assign(pattern.data());
    // mkostemp creates the file with mode 0600; fchmod sets the requested mode exactly, regardless
    // of the umask.
    if (::fchmod(m_fd, mode) != 0) {
        const int error = errno;
        ::close(m_fd);
        ::unlink(m_tempPath.c_str());
        ThrowFileError("Не удалось создать файл", m_path, error);
    }
}

PendingFile::~PendingFile() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
    // Without commit the temporary is removed, so a failed write leaves the target as it was.
    if (!m_committed) {
        ::unlink(m_tempPath.c_str());
    }
}

void PendingFile::setGroup(gid_t group) {
    struct stat st {};
    // fchown with uid -1 changes only the group; it runs only when fstat fails or shows another
    // group.
    if (::fstat(m_fd, &st) == 0 && st.st_gid == group) {
        return;
    }
    if (::fchown(m_fd, uid_t(-1), group) != 0) {
        ThrowFileError("Не удалось записать файл", m_path, errno);
    }
}

void PendingFile::write(std::string_view bytes) {
    if (!WriteAll(m_fd, bytes)) {
        ThrowFileError("Не удалось записать файл", m_path, errno);
    }
}

void PendingFile::commit() {
    // A delayed write error (a full disk on a network file system) shows at close.
    if (::close(std::exchange(m_fd, -1)) != 0) {
        ThrowFileError("Не удалось записать файл", m_path, errno);
    }
    // Another writer (a library writing by path) may have replaced the file under the
    // temporary name: what is flushed is what lies there now.
    FileDescriptor current(::open(m_tempPath.c_str(), O_RDONLY | O_CLOEXEC));
    if (current.get() < 0 || ::fsync(current.get()) != 0) {
        ThrowFileError("Не удалось записать файл", m_path, errno);
    }
    // rename replaces the target in one step, so readers see either the old file or the new one.
    if (::rename(m_tempPath.c_str(), m_path.c_str()) != 0) {
        ThrowFileError("Не удалось записать файл", m_path, errno);
    }
    // Set right after the rename, since the temporary name no longer exists. A failure to open or
    // sync the folder below is not reported.
    m_committed = true;
    FileDescriptor folder(::open(FolderOf(m_path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0) {
        ::fsync(folder.get());
    }
}

void WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t mode) {
    PendingFile file(path, mode);
    file.write(bytes);
    file.commit();
}

void WriteFileData(std::string_view bytes, const std::string& path, bool overwrite) {
    struct stat st {};
    // Without overwrite, any existing path, a folder included, is left as it is and the call
    // returns quietly.
    if (!overwrite && ::stat(path.c_str(), &st) == 0) {
        return;
    }
    WriteFileAtomically(path, bytes);
}

bool SaveFileAsked(std::string_view bytes, const std::string& path, const OverwriteQuestion& ask) {
    struct stat st {};
    // lstat counts a symbolic link, even a dangling one, as an existing file, so the question is
    // asked for it too.
    const bool exists = ::lstat(path.c_str(), &st) == 0;
    if (exists && !ask("Файл с именем " + path + " уже существует.\r\nПерезаписать?")) {
        return false;
    }
    WriteFileAtomically(path, bytes);
    if (exists) {
        WriteEventRecord("Файл " + path + " перезаписан");
    }
    return true;
}

std::string WithTrailingSeparator(std::string path) {
    if (path.empty() || path.back() != '/') {
        path.push_back('/');
    }
    return path;
}

std::string TempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return WithTrailingSeparator(tmp && *tmp ? tmp : "/tmp");
}

std::string PrivateTempFolder(std::string_view name) {
    // The user ID in the name gives each user a separate folder: name "x" and uid 1000 give
    // /tmp/x-1000.
    const std::string folder = TempFolder() + std::string(name) + "-" + std::to_string(::getuid());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        ThrowFileError("Не могу создать папку", folder, errno);
    }
    struct stat st {};
    // lstat is used so that a symbolic link at that name fails the directory test. The folder must
    // belong to the caller and have no group or other permission bits.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() ||
        (st.st_mode & 077) != 0) {
        throw FileError("Папка " + folder +
                        " принадлежит другому пользователю или доступна другим; файлы в нее не "
                        "записаны");
    }
    return folder;
}

bool MustNotFollowLinksIn(const std::string& folder) {
    struct stat st {};
    // True only for a root process, when the folder is not owned by root, is writable by group or
    // others, or cannot be examined with stat.
    return ::geteuid() == 0 &&
           (::stat(folder.c_str(), &st) != 0 || st.st_uid != 0 || (st.st_mode & 022) != 0);
}

void GiveNewFileToFolderOwner(int fd, const std::string& folder) {
    struct stat st {};
    if (::geteuid() == 0 && ::stat(folder.c_str(), &st) == 0 && st.st_uid != 0) {
        // Best effort: the file is written all the same, only its owner stays root.
        [[maybe_unused]] const int ignored = ::fchown(fd, st.st_uid, st.st_gid);
    }
}

bool FolderExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool EnsureFolder(const std::string& path) {
    if (path.empty()) {
        throw FileError("Не могу создать папку");
    }
    std::error_code error;
    // The error_code overload reports failure instead of throwing; success also needs a folder to
    // stand at the path afterwards.
    std::filesystem::create_directories(path, error);
    return !error && FolderExists(path);
}

bool EnsurePrivateFolder(const std::string& path) {
    if (path.empty()) {
        return false;
    }
    // Walks the path one component at a time, past a leading slash. For /a/b the loop makes /a,
    // then /a/b, and stops when find returns npos.
    for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
        const std::string folder = path.substr(0, end);
        if (::mkdir(folder.c_str(), 0700) == 0) {
            // The umask may have taken bits away; the owner needs all three.
            if (::chmod(folder.c_str(), 0700) != 0) {
                return false;
            }
        } else if (errno != EEXIST || !FolderExists(folder)) {
            return false;
        }
        if (end == std::string::npos) {
            return true;
        }
    }
}

std::uint64_t FileSizeOf(const std::string& path) {
    struct stat st {};
    if (path.empty() || ::stat(path.c_str(), &st) != 0) {
        return 0;
    }
    return std::uint64_t(st.st_size);
}

std::string FileNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        // A bare file name lies in the current folder, and a file directly under the root gives
        // "/".
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace vardex
