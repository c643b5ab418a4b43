#pragma once

#include "common/program_folder.h"
#include "settings/settings_store.h"

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vardex {

// vardex.ini in the settings folder (program_folder.h).
std::string SettingsFilePath();

// The mode and group a save gives the file. In the system settings folder, those it has
// (never with others' rights), and for a new file 0660 and the folder's group, so that
// the administrators of that group may change the settings; elsewhere 0600.
struct SettingsFileAccess {
    mode_t mode = 0600;
    std::optional<gid_t> group;
};
SettingsFileAccess SettingsFileAccessFor(const std::string& target,
                                         const std::string& systemFolder = SystemSettingsFolder());

// In the system folder only root's links are followed, and the keys of root_settings.h
// come from root.ini whatever vardex.ini says; saving a changed one of them needs root.
//
// Loads the file into the store when it exists (replacing the store's lines and
// pointing the work log at FILELOG, empty included); then, file or not, fills the
// load-time defaults REQUERYCNT=5 and JOTTINGCHECK=1 in memory. A missing file leaves
// the store as it was. Returns whether the file existed. Throws FileError when the file
// exists but cannot be read, is not a regular file or is larger than 4 MiB.
bool LoadSettings(SettingsStore& store, const std::string& path = SettingsFilePath());

// Fills the save-time default COUNTP=5, then replaces the file atomically with the mode
// and group of SettingsFileAccessFor. When the path is a symbolic link, the file it leads to is
// replaced (or created, for a dangling link) and the link stays. Throws FileError; the old file
// then stays whole.
void SaveSettings(SettingsStore& store, const std::string& path = SettingsFilePath());

// Loads the file as it is now into a fresh store, lets change edit it and saves it,
// while holding a lock on the file's folder that every update takes: the window, the
// schedule and `vardex config` may change the file at the same time without one undoing
// the other's change. Returns the saved store. Throws as LoadSettings and SaveSettings.
SettingsStore UpdateSettingsFile(const std::function<void(SettingsStore&)>& change,
                                 const std::string& path = SettingsFilePath());

// Sets the values in the store and saves them into the file as UpdateSettingsFile does,
// keeping every other line of the file as the file has it now. A default that the save
// filled into the file (COUNTP) is filled into the store too.
using SettingsValues = std::vector<std::pair<std::string_view, std::string>>;
void SaveSettingsValues(SettingsStore& store, const SettingsValues& values,
                        const std::string& path = SettingsFilePath());

}  // namespace vardex
