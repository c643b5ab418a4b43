#pragma once

#include "settings/settings_store.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

namespace vardex {

// A download stopped because it would cost more than its limits allow. The message names
// the limit and its setting.
class DownloadLimitError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Bytes that an unprivileged process may still write on the file system of the folder.
// Throws FileError.
std::uint64_t FreeSpace(const std::string& folder);

// What one registry archive may cost: its size, and the free space it must leave on the
// disk of its folder.
struct DownloadLimits {
    static constexpr std::uint64_t kMegabyte = 1024 * 1024;

    std::uint64_t maxArchiveBytes = 4096 * kMegabyte;
    std::uint64_t minFreeBytes = 512 * kMegabyte;
    // How the free space is learnt; tests put a disk of their own making here.
    std::function<std::uint64_t(const std::string& folder)> freeSpace = FreeSpace;
};

// MAXARCHIVESIZE and MINFREESPACE, in megabytes. A value that is not a whole number in its
// range (1 to 16777216 for the size, 0 to 16777216 for the margin, 0 for no margin)
// counts as absent and gives the default.
DownloadLimits ReadDownloadLimits(const SettingsStore& settings);

// The longest getResult answer taken: the Base64 text of the largest archive allowed with
// a line break every 64 characters, and room for the rest of the envelope. The service's
// answers around the archive are a few hundred bytes, so whatever runs longer is an answer
// that would never end.
std::uint64_t LargestResultAnswer(const DownloadLimits& limits);

}  // namespace vardex
