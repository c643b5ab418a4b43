#pragma once

#include "settings/settings_store.h"

#include <string>

namespace vardex {

// A whole number of the settings from 0 to 1,000,000; 0 for anything else.
int WholeNumberOr0(const std::string& text);

// A whole number the controller cannot go on without (a periodicity, TIMEOUTZ), from -1
// to 2,000,000,000; throws std::invalid_argument naming the key for anything else.
int RequiredNumber(const SettingsStore& settings, const std::string& key);

}  // namespace vardex
