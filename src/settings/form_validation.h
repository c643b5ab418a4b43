#pragma once

#include "settings/settings_form.h"

#include <optional>
#include <string>
#include <string_view>

namespace vardex {

struct FormFinding {
    std::string message;
    std::string control;  // the control to show and focus
};

// The first required value the form lacks, judged on the values as SaveForm would
// store them, with the findings and order of ValidateSettings; nullopt when nothing is
// missing. Throws as SaveForm does.
std::optional<FormFinding> ValidateForm(const SettingsForm& form);

// The warning shown when the form has a finding.
inline constexpr std::string_view kMissingValuesCaption = "Внимание";
inline constexpr std::string_view kMissingValuesText =
    "Заполнены не все обязательные поля!\r\n"
    "Для продолжения работы необходимо заполнить все обязательные поля.";

}  // namespace vardex
