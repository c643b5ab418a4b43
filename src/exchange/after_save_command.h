#pragma once

#include "settings/settings_store.h"

#include <optional>
#include <string>
#include <vector>

namespace vardex {

inline constexpr int kDefaultOnSaveSeconds = 600;

// The ONSAVE command as it will run for an archive: its words, the archive's path last.
// Empty when ONSAVE is empty.
std::vector<std::string> AfterSaveCommandFor(const SettingsStore& settings,
                                             const std::string& archivePath);

// What keeps ONSAVE and ONSAVETIMEOUT from running: the program cannot be found or is not
// executable, or the time limit is no number of seconds from 1 to 86400. nullopt when all is well
// or nothing is set.
std::optional<std::string> AfterSaveCommandProblem(const SettingsStore& settings);

// Runs ONSAVE, when set, for a saved archive of the slot: without a shell, the archive's
// full path as its last argument and in VARDEX_ARCHIVE, the slot in VARDEX_SLOT and the
// folder's previous archive (or nothing) in VARDEX_PREVIOUS. Its output lines go to the
// work log, the first 200 of them and 64 KiB at most, then the number left out; a failure
// to start, a non-zero exit, a signal or the time limit (ONSAVETIMEOUT seconds, default
// 600) is logged and mailed to EMAIL unless MAILERR is "0". A stop of the program
// (SIGTERM, SIGINT) ends the command's process group at once and is logged. Never throws.
void RunAfterSaveCommand(const SettingsStore& settings, int slot, const std::string& archivePath,
                         const std::string& previousArchive);

}  // namespace vardex
