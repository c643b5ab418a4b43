#pragma once

#include "settings/settings_store.h"

namespace vardex {

// Whether request slot 1..3 takes part in the schedule: exactly when its PERIODICITYn is
// present and is not "-1". A vardex.ini written from the command line may lack the keys
// of the slots nobody uses; such a slot is unused, just as one marked "-1". Every part
// of the program that asks which slots run asks here.
bool IsSlotUsed(const SettingsStore& store, int slot);

}  // namespace vardex
