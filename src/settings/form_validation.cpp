/*
 * Checks a form by saving it into a scratch store and returning only the first finding of
 * ValidateSettings, its field becoming the control.
 */
#include "settings/form_validation.h"

#include "settings/settings_validation.h"

namespace vardex {

std::optional<FormFinding> ValidateForm(const SettingsForm& form) {
    SettingsStore store;
    SaveForm(form, store);
    auto findings = ValidateSettings(store);
    if (findings.empty()) {
        return std::nullopt;
    }
    return FormFinding{std::move(findings.front().message), std::move(findings.front().field)};
}

}  // namespace vardex
