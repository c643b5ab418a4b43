/*
 * Keeps the record of a request code still waiting for its result. PendingCodeValues stores the
 * slot and acceptance time next to the code. FindPendingCode rebuilds the record only when all
 * three parse and the code is young enough. PendingCodeDoneValues blanks the slot and time, so
 * afterwards FindPendingCode finds nothing.
 */
#include "controller/pending_code.h"

#include "common/date_time.h"
#include "common/text.h"
#include "settings/settings_keys.h"

#include <chrono>

namespace vardex {
namespace {

constexpr auto kServiceKeepsCode = std::chrono::hours(24);

}  // namespace

std::optional<PendingCode> FindPendingCode(const SettingsStore& settings, LocalTime now) {
    PendingCode pending;
    pending.code = std::string(Trim(settings.get(keys::LastCode)));
    const auto slot = ParseInteger(Trim(settings.get(keys::LastCodeSlot)), 1, keys::kSlotCount);
    const auto seconds = ParseInteger(Trim(settings.get(keys::LastCodeTime)), 0, 253'402'300'799);
    // An empty code, or a slot or time that is missing, unparsable or out of range, means there is
    // no record.
    if (pending.code.empty() || !slot || !seconds) {
        return std::nullopt;
    }
    pending.slot = int(*slot);
    pending.acceptedAt = UnixSecondsToLocal(*seconds);
    // A time ahead of the clock says nothing sure about the code's age.
    const auto age = now - pending.acceptedAt;
    // Only ages from zero up to just under 24 hours count: a code accepted 23h59m ago resumes, one
    // accepted 24h ago does not.
    if (age < std::chrono::milliseconds(0) || age >= kServiceKeepsCode) {
        return std::nullopt;
    }
    return pending;
}

SettingsValues PendingCodeValues(int slot, LocalTime acceptedAt) {
    const auto seconds =
        std::chrono::duration_cast<std::chrono::seconds>(ToSystem(acceptedAt).time_since_epoch());
    return {{keys::LastCodeSlot, std::to_string(slot)},
            {keys::LastCodeTime, std::to_string(seconds.count())}};
}

SettingsValues PendingCodeDoneValues() {
    // Empty values, not removed keys. They fail to parse, so FindPendingCode ends there.
    return {{keys::LastCodeSlot, ""}, {keys::LastCodeTime, ""}};
}

}  // namespace vardex
