#pragma once

#include "settings/settings_store.h"

#include <string>
#include <vector>

namespace vardex {

struct ValidationFinding {
    std::string message;
    // The settings window's control that takes the focus for this finding.
    std::string field;
    // The settings key to give a value, for the command line.
    std::string key;
};

// The required values that the current combination of settings lacks, in the order
// in which the settings window reports them. Empty when nothing is missing.
std::vector<ValidationFinding> ValidateSettings(const SettingsStore& store);

}  // namespace vardex
