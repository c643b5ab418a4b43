#pragma once

#include "settings/settings_store.h"

#include <string>
#include <vector>

namespace vardex {

// The folders the service writes to besides its own: the machine's certificate store,
// the work log's folder, the archive folder of every slot and the metrics file's folder. Relative
// and empty settings are left out; so is a work log without a folder of its own.
std::vector<std::string> ServiceWritableFolders(const SettingsStore& settings);

}  // namespace vardex
