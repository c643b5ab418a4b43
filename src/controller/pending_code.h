#pragma once

#include "common/clock.h"
#include "settings/settings_file.h"
#include "settings/settings_store.h"

#include <optional>
#include <string>

namespace vardex {

// A request code the service accepted and whose result has not come yet. The service
// keeps a code for 24 hours, so a cycle cut off by a restart or a kill can go on polling
// it instead of asking for a new unloading.
struct PendingCode {
    std::string code;
    int slot = 1;
    LocalTime acceptedAt{};
};

// The code of LASTCODE while its slot and time of acceptance are recorded and the service
// still keeps it at `now`; nothing for a code whose cycle ended or that is too old.
std::optional<PendingCode> FindPendingCode(const SettingsStore& settings, LocalTime now);

// The values that record an accepted code, saved in one save with LASTCODE.
SettingsValues PendingCodeValues(int slot, LocalTime acceptedAt);
// The values that end the waiting for the result of LASTCODE.
SettingsValues PendingCodeDoneValues();

}  // namespace vardex
