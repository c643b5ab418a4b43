/*
 * Turns the MAXARCHIVESIZE and MINFREESPACE settings, given in megabytes, into byte limits, asks
 * the file system for free space, and derives from the archive limit the largest answer text worth
 * accepting.
 */
#include "exchange/download_limits.h"

#include "common/files.h"
#include "common/text.h"
#include "settings/settings_keys.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <cstring>

namespace vardex {
namespace {

constexpr long long kLargestMegabytes = 16 * 1024 * 1024;  // 16 TB

// A value that is blank, not an integer, or outside min to 16777216 megabytes keeps the default.
// MAXARCHIVESIZE needs at least 1, while MINFREESPACE may be 0, which turns the free-space check
// off.
std::uint64_t Megabytes(const SettingsStore& settings, std::string_view key, long long min,
                        std::uint64_t fallback) {
    const auto value = ParseInteger(Trim(settings.get(key)), min, kLargestMegabytes);
    return value ? std::uint64_t(*value) * DownloadLimits::kMegabyte : fallback;
}

}  // namespace

std::uint64_t FreeSpace(const std::string& folder) {
    struct statvfs disk {};
    if (::statvfs(folder.c_str(), &disk) != 0) {
        throw FileError("Не удалось узнать свободное место на диске папки " + folder + ": " +
                        std::strerror(errno));
    }
    // f_bavail counts the blocks free to unprivileged users, in units of f_frsize.
    return std::uint64_t(disk.f_bavail) * disk.f_frsize;
}

DownloadLimits ReadDownloadLimits(const SettingsStore& settings) {
    DownloadLimits limits;
    limits.maxArchiveBytes = Megabytes(settings, keys::MaxArchiveSize, 1, limits.maxArchiveBytes);
    limits.minFreeBytes = Megabytes(settings, keys::MinFreeSpace, 0, limits.minFreeBytes);
    return limits;
}

// Allows for the Base64 length of the largest archive, a two-byte line break every 64 characters,
// and 16 megabytes for the rest of the answer. For example, a 96-byte limit gives (98 / 3) * 4 =
// 128 characters and 128 / 64 * 2 = 4 break bytes.
std::uint64_t LargestResultAnswer(const DownloadLimits& limits) {
    const std::uint64_t base64 = (limits.maxArchiveBytes + 2) / 3 * 4;
    const std::uint64_t lineBreaks = base64 / 64 * 2;
    return base64 + lineBreaks + 16 * DownloadLimits::kMegabyte;
}

}  // namespace vardex
