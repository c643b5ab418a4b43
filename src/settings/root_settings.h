#pragma once

#include "settings/settings_store.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vardex {

// The system settings folder is shared with the members of the group vardex, who change
// the settings without root. The keys that make the program run a program (ONSAVE,
// REMOTETOOL), load a library (VERBADIR) or write a file wherever they point (FILELOG,
// METRICSFILE) would let a member act with the rights of root or of the service's user,
// who holds the operator's keys; those that decide which registry is trusted (DUMP_OGRN,
// DUMP_ROOTS, DUMP_SHRINK) would let her forged registry reach the filters root loads. There these keys are read only from root.ini beside
// vardex.ini, a file that only root can write; in vardex.ini they do not count. A portable
// install keeps them in vardex.ini as before.
std::span<const std::string_view> RootOnlyKeys();
bool IsRootOnlyKey(std::string_view key);

// root.ini beside a settings file of the system folder; empty for any other settings file.
std::string RootSettingsPathFor(const std::string& settingsPath);

// The keys root.ini sets; an empty store when there is no such file. A file that somebody
// other than root could have written (a link, not a regular file, not root's, writable by
// its group or others) is not read and counts as empty: RootSettingsProblem says why.
SettingsStore LoadRootSettings(const std::string& rootPath);
std::optional<std::string> RootSettingsProblem(const std::string& rootPath);

// Replaces root.ini with the root-only keys of the store, as root: mode 0644, so that the
// service's user reads it. Throws FileError.
void SaveRootSettings(const SettingsStore& store, const std::string& rootPath);

// Why a user other than root may not change the key on this computer, with the command to
// use instead.
std::string RootOnlyKeyRefusal(std::string_view key);

// Whether vardex.ini holds a root-only key that does not count there, so that `config
// check` can tell an administrator whose setting was written before the rule.
std::optional<std::string> IgnoredRootOnlyKeysProblem(const std::string& settingsPath);

// Why a folder of the Verba-OW libraries is unsafe: relative (it would depend on where the
// program starts), or writable by others than root, itself or a folder above it (a library
// put there would run with the rights of whoever uses the program). nullopt when safe or
// empty.
std::optional<std::string> VerbaFolderProblem(const std::string& folder);

}  // namespace vardex
