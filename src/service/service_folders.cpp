/*
 * Collects the absolute folders the service must be able to write to, taken from the machine
 * certificate store's path and from the settings. AddAbsolute drops empty and relative entries, so
 * a setting that is not a full path never reaches the unit file.
 */
#include "service/service_folders.h"

#include "common/files.h"
#include "crypto/cert_store.h"
#include "settings/settings_keys.h"

namespace vardex {
namespace {

void AddAbsolute(std::vector<std::string>& folders, const std::string& folder) {
    if (!folder.empty() && folder[0] == '/') {
        folders.push_back(folder);
    }
}

}  // namespace

std::vector<std::string> ServiceWritableFolders(const SettingsStore& settings) {
    std::vector<std::string> folders;
    AddAbsolute(folders, StorePath(StoreKind::Machine));
    const std::string log = settings.get(keys::FileLog);
    // A log setting without any '/' is a bare file name with no folder of its own, so it adds
    // nothing.
    if (!log.empty() && log.find('/') != std::string::npos) {
        AddAbsolute(folders, FolderOf(log));
    }
    // Slots are numbered from 1 to kSlotCount inclusive.
    for (int slot = 1; slot <= keys::kSlotCount; ++slot) {
        AddAbsolute(folders, settings.get(keys::Slot(keys::ReestrDir, slot)));
    }
    // The metrics file is replaced through a temporary file beside it.
    const std::string metrics = settings.get(keys::MetricsFile);
    // Only an absolute metrics path yields its folder.
    if (!metrics.empty() && metrics[0] == '/') {
        AddAbsolute(folders, FolderOf(metrics));
    }
    return folders;
}

}  // namespace vardex
