#include "settings/slots.h"

#include "settings/settings_keys.h"

namespace vardex {

bool IsSlotUsed(const SettingsStore& store, int slot) {
    // The store knows no empty value: an empty line reads as an absent key.
    const std::string periodicity = store.get(keys::Slot(keys::Periodicity, slot));
    return !periodicity.empty() && periodicity != "-1";
}

}  // namespace vardex
