/*
 * Finds and prunes registry archives in one folder by their last-write times. ForEachArchive reads
 * the directory once with readdir and passes each name that matches IsArchiveName and that lstat
 * shows to be a regular file to a visitor. PurgeOldArchives collects every such archive and
 * deletes the old ones except the newest. FindNewestArchive keeps a running maximum instead.
 * Nothing is cached, so each call reads the folder again.
 */
#include "schedule/archive_retention.h"

#include "common/date_time.h"
#include "common/text.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace vardex {
namespace {

using namespace std::chrono;

LocalTime LastWriteTime(const struct stat& st) {
    return FileTimeToLocal(st.st_mtim);
}

// Calls `visit` for every regular archive file of the folder, in directory order.
void ForEachArchive(const std::string& folder,
                    const std::function<void(const std::string& name, const std::string& path,
                                             const struct stat&)>& visit) {
    // An empty folder means the root, which also keeps base.back() below from being called on an
    // empty string.
    const std::string base = folder.empty() ? "/" : folder;
    DIR* dir = ::opendir(base.c_str());
    if (!dir) {
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (!IsArchiveName(name)) {
            continue;
        }
        // A separator is added only when base lacks one: "/data" gives "/data/r_1.zip" and "/"
        // gives "/r_1.zip".
        const std::string path = base + (base.back() == '/' ? "" : "/") + name;
        struct stat st {};
        // lstat does not follow links, so a symbolic link fails S_ISREG and is skipped like a
        // directory; an entry whose lstat fails is skipped without notice.
        if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            visit(name, path, st);
        }
    }
    ::closedir(dir);
}

}  // namespace

bool IsArchiveName(std::string_view name) {
    // Six is the length of "r_.zip", so the prefix and the suffix cannot overlap in a shorter
    // name.
    return name.size() >= 6 && StartsWithIgnoreCase(name, "r_") && EndsWithIgnoreCase(name, ".zip");
}

void PurgeOldArchives(const std::string& folder, int days, LocalTime now) {
    if (days < 0) {
        return;
    }
    struct Archive {
        std::string path;
        LocalTime written;
    };
    std::vector<Archive> archives;
    ForEachArchive(folder, [&](const std::string&, const std::string& path, const struct stat& st) {
        archives.push_back({path, LastWriteTime(st)});
    });
    // However short the period, the newest archive stays: a folder emptied by retention
    // would leave the operator without any registry until the next one arrives.
    const auto newest =
        std::max_element(archives.begin(), archives.end(),
                         [](const Archive& a, const Archive& b) { return a.written < b.written; });
    // With days 7 and now at the 10th 12:00, a file written on the 3rd at 11:59 is deleted and one
    // written at 12:00 stays, because only an age strictly over the period counts; with days 0,
    // anything older than now goes.
    const auto keep = std::chrono::days{days};
    for (auto it = archives.begin(); it != archives.end(); ++it) {
        // When the folder holds no archives, newest is end() and the loop body never runs; among
        // equal newest times, max_element keeps only the first.
        if (it != newest && now - it->written > keep) {
            ::unlink(it->path.c_str());
        }
    }
}

void PurgeOldArchives(const std::string& folder, int days) {
    PurgeOldArchives(folder, days, Now());
}

std::string FindNewestArchive(const std::string& folder, LocalTime notAfter) {
    // The strict > below means a file written at or before this bound is never chosen, and of
    // equal times the first in directory order wins.
    LocalTime bound = MakeLocal(2000, 1, 1);
    std::string newest;
    ForEachArchive(folder, [&](const std::string& name, const std::string&, const struct stat& st) {
        const LocalTime written = LastWriteTime(st);
        if (written > bound && written <= notAfter) {
            bound = written;
            newest = name;
        }
    });
    return newest;
}

}  // namespace vardex
