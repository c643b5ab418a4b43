/*
 * Takes an exclusive, non-blocking flock on the settings folder in a polling loop until it
 * succeeds, the wait runs out, or the file system refuses locks. On timeout it builds a message
 * naming the holder. The holder is found by matching the folder's device and inode against the
 * FLOCK lines of /proc/locks, then reading that process's name from /proc/<pid>/comm and its owner
 * from the uid of /proc/<pid>. The lock lasts as long as the object, because the destructor closes
 * the descriptor and that releases the flock.
 */
#include "settings/settings_lock.h"

#include "common/files.h"
#include "common/user_account.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

namespace vardex {
namespace {

// With the default ten-second wait this allows about 200 attempts.
constexpr std::chrono::milliseconds kRetryPause{50};

// Empty when the process has gone or /proc cannot be read, since the failed stream leaves name
// empty.
std::string ProcessName(const std::string& pid) {
    std::ifstream comm("/proc/" + pid + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// The owner of /proc/<pid> is the process's uid; the result is empty if stat fails, for instance
// after the process has exited.
std::string ProcessOwner(const std::string& pid) {
    struct stat st {};
    return ::stat(("/proc/" + pid).c_str(), &st) == 0 ? UserNameOf(st.st_uid) : std::string();
}

}  // namespace

std::string FlockHolder(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        return {};
    }
    // Written in the form /proc/locks uses for a file: major and minor device numbers in hex of at
    // least two digits, then the decimal inode. Major 8, minor 1, inode 1234567 gives
    // "08:01:1234567".
    char device[64];
    std::snprintf(device, sizeof device, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                  static_cast<unsigned long long>(st.st_ino));
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        // "1: FLOCK  ADVISORY  WRITE 1234 08:01:1234567 0 EOF"; waiters carry "->".
        std::istringstream words(line);
        std::string number, kind, mode, access, pid, file;
        words >> number >> kind;
        // Other lock kinds are skipped. A waiter's line has "->" as its second word, so waiters
        // fail this test as well.
        if (kind != "FLOCK") {
            continue;
        }
        words >> mode >> access >> pid >> file;
        if (file != device || pid.empty() || pid == "-1" || pid == "0") {
            continue;
        }
        std::string text = "PID " + pid;
        if (const std::string name = ProcessName(pid); !name.empty()) {
            text += " (" + name + ")";
        }
        if (const std::string owner = ProcessOwner(pid); !owner.empty()) {
            text += " пользователя " + owner;
        }
        // The first matching line is reported; an exclusive flock has a single holder.
        return text;
    }
    return {};
}

SettingsFolderLock::SettingsFolderLock(const std::string& folder, std::chrono::milliseconds wait)
    : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    // A folder that cannot be opened cannot be locked; the save itself then reports the
    // actual problem.
    if (m_fd < 0) {
        return;
    }
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) {
            continue;
        }
        if (errno != EWOULDBLOCK) {
            break;  // no locks on this file system: the update goes on as it would alone
        }
        // The deadline is checked only after a failed attempt, so even a zero wait tries once
        // before throwing.
        if (std::chrono::steady_clock::now() >= deadline) {
            // The holder is read before closing, since FlockHolder needs the open descriptor. The
            // descriptor is closed here because a throwing constructor never runs the destructor.
            const std::string holder = FlockHolder(m_fd);
            ::close(m_fd);
            // Truncates, so a wait of 1500 ms is reported as 1 s.
            const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(wait).count();
            throw FileError("Настройки не сохранены: папку " + WithTrailingSeparator(folder) +
                            " дольше " + std::to_string(seconds) + " с держит заблокированной " +
                            (holder.empty() ? std::string("другой процесс") : holder));
        }
        std::this_thread::sleep_for(kRetryPause);
    }
}

SettingsFolderLock::~SettingsFolderLock() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

}  // namespace vardex
