#pragma once

#include "settings/form_validation.h"
#include "settings/settings_form.h"

#include <optional>
#include <string>

namespace vardex {

struct WindowSaveResult {
    // The first required value that is missing; nothing is started then, although the
    // values are saved.
    std::optional<FormFinding> finding;
    bool memoCheckChanged = false;
    bool updateCheckChanged = false;
};

// Saves the window's values into vardex.ini (keeping what the schedule wrote there
// meanwhile) and the autostart entry, then checks them. Throws FileError when a file
// cannot be written and std::invalid_argument for a value Windows-1251 cannot hold.
WindowSaveResult SaveFromWindow(const SettingsForm& form, const std::string& settingsPath,
                                const std::string& executablePath);

}  // namespace vardex
