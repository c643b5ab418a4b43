#pragma once

#include "settings/settings_form.h"

#include <string>
#include <vector>

namespace vardex {

// The controls that the window marks as required now: those that are empty although
// the current combination of values needs them. Row fields carry their row number
// ("EditReestrDir2"); of a row's time column only the field shown counts.
std::vector<std::string> RequiredFields(const SettingsForm& form);

}  // namespace vardex
