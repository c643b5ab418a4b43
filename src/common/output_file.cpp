/*
 * Implements OutputFile and SameOutput. The constructor follows links by hand through FollowLinks
 * and then picks one of three sinks: standard output, a device, FIFO or socket opened directly, or
 * a PendingFile for a regular or absent file. m_stream stays -1 only in the PendingFile case, and
 * write() and commit() branch on that. For a stream, pathToWrite() stages a temporary file whose
 * bytes commit() copies into the stream before closing it. An OutputFile whose PendingFile is
 * never committed leaves the old file as it was.
 */
#include "common/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <vector>

namespace vardex {
namespace {

[[noreturn]] void ThrowOutputError(const std::string& what, const std::string& path, int error) {
    throw FileError(what + " " + path + ": " + std::strerror(error));
}

bool IsStream(mode_t mode) {
    return S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode) || S_ISSOCK(mode);
}

// "-" is checked through standard output's descriptor, so it matches whatever file stdout is
// redirected to; false when nothing exists at the path.
bool IdentityOf(const std::string& path, struct stat& info) {
    if (path == kStandardOutputName) {
        return ::fstat(STDOUT_FILENO, &info) == 0;
    }
    return ::stat(path.c_str(), &info) == 0;
}

// The kernel's protected_symlinks rule, which a path resolved here by hand would bypass:
// in a sticky or world-writable folder (/tmp) a link is followed only when it belongs to
// the caller or to the folder's owner, so that another user's link cannot turn the
// caller's output into a write over a file of the caller's choosing.
void RefuseLinkOfAnotherUser(const std::string& link, const struct stat& linkInfo) {
    struct stat folder {};
    // A missing folder, or one neither sticky nor world-writable, puts no limit on links.
    if (::stat(FolderOf(link).c_str(), &folder) != 0 ||
        !((folder.st_mode & S_ISVTX) || (folder.st_mode & S_IWOTH))) {
        return;
    }
    if (linkInfo.st_uid != ::geteuid() && linkInfo.st_uid != folder.st_uid) {
        throw FileError("Символическая ссылка " + link +
                        " принадлежит другому пользователю в общей папке: по ней программа не "
                        "пишет");
    }
}

}  // namespace

// Each hop lstats the current name. A missing name ends the walk too, so a dangling link yields
// its target path, which the caller then creates.
std::string FollowLinks(const std::string& path) {
    constexpr int kMaxLinks = 40;  // as the kernel allows
    std::string current = path;
    for (int hop = 0; hop < kMaxLinks; ++hop) {
        struct stat info {};
        if (::lstat(current.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
            return current;
        }
        RefuseLinkOfAnotherUser(current, info);
        std::vector<char> target(PATH_MAX);
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        // readlink adds no terminator, and a result that fills the whole buffer may be cut short,
        // so it is refused.
        if (n < 0 || size_t(n) == target.size()) {
            ThrowOutputError("Не удалось прочитать ссылку", current, errno);
        }
        const std::string next(target.data(), size_t(n));
        // A relative target counts from the link's folder, e.g. link "out/report" pointing to
        // "../r.csv" gives "out/../r.csv", which is left unnormalised.
        current = next.starts_with('/') ? next : FolderOf(current) + "/" + next;
    }
    ThrowOutputError("Не удалось открыть файл", path, ELOOP);
}

OutputFile::OutputFile(std::string path, mode_t mode) : m_path(std::move(path)) {
    if (m_path == kStandardOutputName) {
        m_stream = STDOUT_FILENO;
        return;
    }
    // The target is resolved first so that the PendingFile's rename replaces the file the link
    // points to rather than the link itself.
    const std::string target = FollowLinks(m_path);
    struct stat info {};
    // Only something that already exists and is not a regular file or folder is opened in place;
    // O_NOCTTY keeps a terminal from becoming the controlling one.
    if (::stat(target.c_str(), &info) == 0 && IsStream(info.st_mode)) {
        m_stream = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (m_stream < 0) {
            ThrowOutputError("Не удалось открыть файл", m_path, errno);
        }
        m_ownsStream = true;
        return;
    }
    m_file.emplace(target, mode);
}

OutputFile::~OutputFile() {
    if (m_ownsStream) {
        ::close(m_stream);
    }
}

void OutputFile::write(std::string_view bytes) {
    if (m_stream < 0) {
        m_file->write(bytes);
    } else if (!WriteAll(m_stream, bytes)) {
        ThrowOutputError("Не удалось записать файл", m_path, errno);
    }
}

// Only the stream case lacks m_file here: it gets a private 0600 file in the temp folder that is
// never committed.
const std::string& OutputFile::pathToWrite() {
    if (!m_file) {
        m_file.emplace(TempFolder() + "vardex-output", 0600);
    }
    return m_file->tempPath();
}

void OutputFile::commit() {
    if (m_stream < 0) {
        m_file->commit();
        return;
    }
    // m_file exists for a stream only when pathToWrite() was called.
    if (m_file) {
        // A library wrote the whole output by path: it goes on to the stream now.
        const int staged = ::open(m_file->tempPath().c_str(), O_RDONLY | O_CLOEXEC);
        if (staged < 0) {
            ThrowOutputError("Не удалось записать файл", m_path, errno);
        }
        char buffer[65536];
        ssize_t n = 0;
        while ((n = ::read(staged, buffer, sizeof buffer)) != 0) {
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0 || !WriteAll(m_stream, {buffer, size_t(n)})) {
                // errno is saved before close() can change it.
                const int error = errno;
                ::close(staged);
                ThrowOutputError("Не удалось записать файл", m_path, error);
            }
        }
        ::close(staged);
        // Destroying the uncommitted staging file removes it.
        m_file.reset();
    }
    // Standard output is not owned, so it is never closed here.
    closeStream();
}

void OutputFile::closeStream() {
    if (!m_ownsStream) {
        return;
    }
    // Cleared before close so that the destructor does not close the descriptor again even when
    // this throws.
    m_ownsStream = false;
    // A delayed write error shows at close.
    if (::close(m_stream) != 0) {
        ThrowOutputError("Не удалось записать файл", m_path, errno);
    }
}

bool SameOutput(const std::string& first, const std::string& second) {
    struct stat a {};
    struct stat b {};
    if (IdentityOf(first, a) && IdentityOf(second, b)) {
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
    }
    // "-" with nothing behind it equals only "-".
    if (first == kStandardOutputName || second == kStandardOutputName) {
        return first == second;
    }
    namespace fs = std::filesystem;
    const std::string firstTarget = FollowLinks(first);
    const std::string secondTarget = FollowLinks(second);
    std::error_code firstError;
    std::error_code secondError;
    const fs::path firstPath = fs::weakly_canonical(firstTarget, firstError);
    const fs::path secondPath = fs::weakly_canonical(secondTarget, secondError);
    // When canonicalising fails, the link-followed strings are compared as they are.
    if (firstError || secondError) {
        return firstTarget == secondTarget;
    }
    return firstPath == secondPath;
}

}  // namespace vardex
