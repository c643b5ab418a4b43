#pragma once

#include "settings/settings_store.h"

#include <string>

namespace vardex {

// vardex.ini in the program folder.
std::string SettingsFilePath();

// Loads the file into the store when it exists (replacing the store's lines and
// pointing the work log at FILELOG, empty included); then, file or not, fills the
// load-time defaults REQUERYCNT=5 and JOTTINGCHECK=1 in memory. A missing file leaves
// the store as it was. Returns whether the file existed. Throws FileError when the file
// exists but cannot be read, is not a regular file or is larger than 4 MiB.
bool LoadSettings(SettingsStore& store, const std::string& path = SettingsFilePath());

// Fills the save-time default COUNTP=5, then replaces the file atomically with mode
// 0600. When the path is a symbolic link, the file it leads to is replaced (or created,
// for a dangling link) and the link stays. Throws FileError; the old file then stays
// whole.
void SaveSettings(SettingsStore& store, const std::string& path = SettingsFilePath());

}  // namespace vardex
