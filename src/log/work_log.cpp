#include "log/work_log.h"

#include "common/clock.h"
#include "common/cp1251.h"
#include "common/date_time.h"
#include "common/files.h"
#include "common/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace vardex {
namespace {

std::mutex g_logMutex;
std::string g_logPath = "vardex.log";
std::function<void(const std::string&)> g_echo;
std::string g_reportedPath;  // the log whose failure was reported already

bool Exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 2);
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r') {
            out += "\r\n";
            if (i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

void Rotate(const std::string& path) {
    const std::string target = RotatedWorkLogName(path);
    std::error_code error;
    std::filesystem::rename(path, target, error);
    if (error) {
        // Another file system: copy, then remove the original only if the copy is whole.
        if (std::filesystem::copy_file(path, target, error) && !error) {
            std::filesystem::remove(path, error);
        }
    }
}

// Says on standard error (the journal, under systemd) that the log loses its lines, once
// for each log path: a log that cannot be written must not pass unnoticed, nor flood.
void ReportUnwritableLog(const std::string& path, const std::string& reason) {
    if (g_reportedPath == path) {
        return;
    }
    g_reportedPath = path;
    std::fprintf(stderr, "vardex: запись в лог %s невозможна (%s); строки лога теряются\n",
                 path.c_str(), reason.c_str());
    std::fflush(stderr);
}

// Opens the log for appending without ever waiting (a FIFO named in the settings would
// otherwise block for good) and accepts only a regular file; creates the log's folder
// again when someone removed it. Root follows no link in another user's folder, and a log
// it creates there goes to that user. Returns -1 with the reason.
int OpenLogForAppend(const std::string& path, std::string& reason) {
    const std::string folder = FolderOf(path);
    const int noFollow = MustNotFollowLinksIn(folder) ? O_NOFOLLOW : 0;
    constexpr int kFlags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    int fd = ::open(path.c_str(), kFlags | noFollow);
    if (fd < 0 && errno == ENOENT) {
        EnsureFolder(folder);
        fd = ::open(path.c_str(), kFlags | noFollow | O_CREAT | O_EXCL, 0644);
        if (fd >= 0) {
            GiveNewFileToFolderOwner(fd, folder);
        } else if (errno == EEXIST) {
            fd = ::open(path.c_str(), kFlags | noFollow);  // another process made it first
        }
    }
    if (fd < 0) {
        reason = errno == ELOOP ? "это символическая ссылка" : std::strerror(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        reason = "это не обычный файл";
        return -1;
    }
    return fd;
}

// A full disk or the file-size limit can take part of a line. The part is cut off again,
// so that the log holds whole lines and the next line written, once there is room, does
// not run on from it; unless another process has appended after it meanwhile. Returns
// whether the part is gone.
bool TakeBackPartialLine(int fd, ssize_t written) {
    const off_t end = ::lseek(fd, 0, SEEK_CUR);
    struct stat st {};
    return end >= written && ::fstat(fd, &st) == 0 && st.st_size == end &&
           ::ftruncate(fd, end - written) == 0;
}

}  // namespace

void SetWorkLogPath(const std::string& path) {
    std::lock_guard lock(g_logMutex);
    if (path != g_logPath) {
        g_reportedPath.clear();
    }
    g_logPath = path;
}

std::string WorkLogPath() {
    std::lock_guard lock(g_logMutex);
    return g_logPath;
}

std::string RotatedWorkLogName(const std::string& logPath) {
    const std::filesystem::path path(logPath);
    const DateParts p = SplitLocal(Now());
    char day[8];
    std::snprintf(day, sizeof day, "%02d%02d%02d", p.year % 100, p.month, p.day);
    const std::string base = (path.parent_path() / path.stem()).string() + day;
    std::string candidate = base + ".log";
    for (int n = 2; Exists(candidate); ++n) {
        candidate = base + "_" + std::to_string(n) + ".log";
    }
    return candidate;
}

void SetWorkLogEcho(std::function<void(const std::string& line)> echo) {
    std::lock_guard lock(g_logMutex);
    g_echo = std::move(echo);
}

void WriteWorkLog(const std::string& fullText) {
    try {
        const std::string text = Shortened(fullText, kWorkLogLineLimit);
        std::lock_guard lock(g_logMutex);
        if (g_echo) {
            g_echo(text);
        }
        if (g_logPath.empty()) {
            return;
        }
        if (FileSizeOf(g_logPath) >= kWorkLogRotationLimit) {
            Rotate(g_logPath);
        }
        const std::string line = Utf8ToCp1251(FormatLogTime(Now()) + " " + WithCrLf(text)) + "\r\n";
        std::string reason;
        const int fd = OpenLogForAppend(g_logPath, reason);
        if (fd < 0) {
            ReportUnwritableLog(g_logPath, reason);
            return;
        }
        // One write per line: appends from other processes cannot split it.
        const ssize_t written = ::write(fd, line.data(), line.size());
        if (written != ssize_t(line.size())) {
            const std::string error = written < 0 ? std::strerror(errno) : "файл не дописан";
            if (written > 0) {
                TakeBackPartialLine(fd, written);
            }
            ReportUnwritableLog(g_logPath, error);
        }
        ::close(fd);
    } catch (...) {
        // The log must never take its caller down.
    }
}

}  // namespace vardex
