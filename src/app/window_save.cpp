/*
 * Writes the form's values into the settings file inside UpdateSettingsFile's callback. It
 * compares the memo and update check values before and after SaveForm to report whether each
 * changed. It then sets autostart from CheckBox7 and validates last, so invalid values are still
 * saved.
 */
#include "app/window_save.h"

#include "settings/autostart.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"

namespace vardex {

WindowSaveResult SaveFromWindow(const SettingsForm& form, const std::string& settingsPath,
                                const std::string& executablePath) {
    WindowSaveResult result;
    UpdateSettingsFile(
        [&](SettingsStore& store) {
            const std::string memoCheck = store.get(keys::JottingCheck);
            const std::string updateCheck = store.get(keys::UpdateCheck);
            SaveForm(form, store);
            result.memoCheckChanged = store.get(keys::JottingCheck) != memoCheck;
            result.updateCheckChanged = store.get(keys::UpdateCheck) != updateCheck;
        },
        settingsPath);
    UpdateAutostart(form.CheckBox7, executablePath);
    result.finding = ValidateForm(form);
    return result;
}

}  // namespace vardex
