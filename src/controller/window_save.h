#pragma once

#include "settings/form_validation.h"
#include "settings/settings_form.h"

#include <optional>
#include <set>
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
// meanwhile) and the autostart entry, then checks them. A number the file holds outside
// its field's range, which the window shows brought into the range, stays as the file
// has it unless the user edited that field or its row's periodicity (editedControls:
// the names of the controls the user changed). Throws FileError when a file cannot be
// written and std::invalid_argument for a value Windows-1251 cannot hold.
WindowSaveResult SaveFromWindow(const SettingsForm& form, const std::string& settingsPath,
                                const std::string& executablePath,
                                const std::set<std::string>& editedControls = {});

}  // namespace vardex
