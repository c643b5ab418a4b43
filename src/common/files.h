#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vardex {

// A file or folder operation that failed; the message names the path and the reason.
class FileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes every byte to the descriptor, going on after interrupted and partial writes.
// False with errno set when a write fails.
bool WriteAll(int fd, std::string_view bytes);

// The whole file as bytes. Throws FileError.
std::string ReadFileData(const std::string& path);

// The whole file as bytes, for files that come from outside (settings, certificates,
// keys, passwords): only a regular file of at most maxBytes is read. A device, FIFO or
// folder is refused without waiting on it, a larger file before it fills memory. Throws
// FileError naming the file.
std::string ReadRegularFile(const std::string& path, std::uint64_t maxBytes);

// The same for a file that must be the path itself, not a symbolic link to another;
// `check` sees the opened file's status first and throws FileError to refuse it.
using OpenedFileCheck = std::function<void(const struct stat&)>;
std::string ReadRegularFileNoFollow(const std::string& path, std::uint64_t maxBytes,
                                    const OpenedFileCheck& check = {});

// Writes the bytes through a temporary file in the same folder and a rename, so that
// readers see either the old file or the complete new one, never a half-written one.
// The old file stays whole when anything fails. Throws FileError.
void WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t mode = 0644);

// A file written under a hidden temporary name in the folder of its path, which it
// gets only from commit(), once it is on disk; until then an older file of that name
// stays as it was. A file never committed is removed.
class PendingFile {
public:
    // Creates the temporary file. Throws FileError.
    explicit PendingFile(std::string path, mode_t mode = 0644);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    const std::string& path() const { return m_path; }
    const std::string& tempPath() const { return m_tempPath; }
    // Gives the file this group (the owner must belong to it). Throws FileError.
    void setGroup(gid_t group);
    // Appends to the temporary file. Throws FileError.
    void write(std::string_view bytes);
    // Flushes it to disk and renames it to the path. Throws FileError.
    void commit();

private:
    std::string m_path;
    std::string m_tempPath;
    int m_fd = -1;
    bool m_committed = false;
};

// Writes the file when it does not exist or when overwrite is set; an existing file
// with overwrite clear is left alone, silently. Throws FileError.
void WriteFileData(std::string_view bytes, const std::string& path, bool overwrite);

// Asks before replacing an existing file; the question goes to the caller's callback,
// which answers true for "yes". Returns whether the file was written. An overwrite is
// noted in the event record.
using OverwriteQuestion = std::function<bool(const std::string& question)>;
bool SaveFileAsked(std::string_view bytes, const std::string& path, const OverwriteQuestion& ask);

// The path with exactly one trailing "/" added when it has none; empty gives "/".
std::string WithTrailingSeparator(std::string path);

// TMPDIR, else "/tmp/"; always with a trailing separator.
std::string TempFolder();

// TempFolder() + name + "-" + the user's id, created with mode 0700 when missing: a
// folder nobody else can place a file or link in. Throws FileError when it cannot be
// made, or when what stands there is not a folder of this user's own closed to others
// (another user may have made it first, or put a link there).
std::string PrivateTempFolder(std::string_view name);

// Whether a file the caller opens at the path must not be reached through a symbolic
// link: root in a folder that another user can write (as the kernel's protected_symlinks
// rule does for sticky folders), where that user could have put the link.
bool MustNotFollowLinksIn(const std::string& folder);

// A file root has just created in a folder of another user (the service's log folder) is
// given to that user and the folder's group, so that root leaves nothing there that the
// service could not append to or replace. Other callers and folders: nothing changes.
void GiveNewFileToFolderOwner(int fd, const std::string& folder);

bool FolderExists(const std::string& path);
// Whether a file (not a folder) is at the path; links are followed.
bool FileExists(const std::string& path);

// Creates the folder with every missing parent. Throws FileError("Не могу создать
// папку") for an empty path; other failures give false.
bool EnsureFolder(const std::string& path);

// The same for folders only the user may enter: every folder it creates gets mode 0700,
// whatever the umask; folders that exist keep theirs. False on failure.
bool EnsurePrivateFolder(const std::string& path);

// Size of whatever is found under the path (a folder counts as found); 0 when nothing.
std::uint64_t FileSizeOf(const std::string& path);

// The last component of a path.
std::string FileNameOf(const std::string& path);
// Everything before the last "/", or "." when there is none.
std::string FolderOf(const std::string& path);

}  // namespace vardex
