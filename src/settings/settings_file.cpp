#include "settings/settings_file.h"

#include "common/files.h"
#include "common/program_folder.h"
#include "log/work_log.h"
#include "settings/settings_keys.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>

namespace vardex {
namespace {

// Far beyond any real settings file, which is a few kilobytes.
constexpr std::uint64_t kLargestSettingsFile = 4 * 1024 * 1024;

void SetIfEmpty(SettingsStore& store, std::string_view key, std::string_view value) {
    if (store.get(key).empty()) {
        store.set(key, value);
    }
}

}  // namespace

std::string SettingsFilePath() {
    return ProgramFolder() + "vardex.ini";
}

bool LoadSettings(SettingsStore& store, const std::string& path) {
    struct stat st {};
    const bool exists = ::stat(path.c_str(), &st) == 0;
    if (exists) {
        store.parse(ReadRegularFile(path, kLargestSettingsFile));
        SetWorkLogPath(store.get(keys::FileLog));
    }
    SetIfEmpty(store, keys::RequeryCnt, "5");
    SetIfEmpty(store, keys::JottingCheck, "1");
    return exists;
}

void SaveSettings(SettingsStore& store, const std::string& path) {
    SetIfEmpty(store, keys::CountP, "5");
    WriteFileAtomically(path, store.serialize(), 0600);
}

}  // namespace vardex
