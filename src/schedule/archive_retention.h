#pragma once

#include "common/clock.h"

#include <string>
#include <string_view>

namespace vardex {

// Whether a file name is that of a registry archive: "r_*.zip" in any case.
bool IsArchiveName(std::string_view name);

// Deletes every archive file of the folder last written more than `days` days before
// `now`, except the newest one, which stays whatever its age. A negative period deletes
// nothing. Touches nothing but regular files with archive names; failures are skipped.
void PurgeOldArchives(const std::string& folder, int days, LocalTime now);
void PurgeOldArchives(const std::string& folder, int days);

// The name (without folder) of the archive with the latest last-write time after
// 2000-01-01 00:00 and not after `notAfter`, or empty text when there is none or the
// folder cannot be read.
std::string FindNewestArchive(const std::string& folder, LocalTime notAfter = LocalTime::max());

}  // namespace vardex
