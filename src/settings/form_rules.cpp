/*
 * Keeps the settings form's values consistent as controls change. Each change function stores the
 * new value and then applies the rule it triggers. The view functions derive enabled and shown
 * states from the values alone. A change to one request row reruns the row rule for every later
 * row as a program change, so only the changed row has its time and minutes reset.
 */
#include "settings/form_rules.h"

#include "common/text.h"

#include <cstdio>

namespace vardex {
namespace {

constexpr int kDayOfMonth = int(Periodicity::DayOfMonth);

std::size_t Index(int row) {
    return std::size_t(row - 1);
}

bool HasPeriodicity(const SettingsForm& form, int row) {
    return form.cbPeriodicity[Index(row)] != kSlotNotUsed;
}

std::string ResetTime(int periodicity) {
    // The field holds a date-time starting at 01.01.1900 00:00.
    return periodicity == kDayOfMonth ? "01 00:00" : "00:00";
}

std::optional<int> ReadNumber(std::string_view text, int min, int max) {
    const auto value = ParseInteger(text, min, max);
    return value ? std::optional<int>(int(*value)) : std::nullopt;
}

}  // namespace

void ApplyRowRule(SettingsForm& form, int row, ChangedBy by) {
    const std::size_t i = Index(row);
    const int periodicity = form.cbPeriodicity[i];
    if (by == ChangedBy::User) {
        // A user's change resets the time in the format of the new periodicity, so "15 08:30",
        // left over from the day of month, is not kept in an "HH:NN" field.
        form.EditPeriodTime[i] = ResetTime(periodicity);
        form.EditPeriodMin[i] = kPeriodMinutesMin;
    }
    // Comes after the reset, so an unused row always ends with an empty time.
    if (periodicity == kSlotNotUsed) {
        form.EditPeriodTime[i].clear();
        form.EditReestrDir[i].clear();
        form.EditStoragePeriod[i].reset();
    } else if (!form.EditStoragePeriod[i]) {
        form.EditStoragePeriod[i] = 0;
    }
    // The recursion stops at the last slot. Each later row runs as ChangedBy::Program, so it keeps
    // its own time.
    if (row < keys::kSlotCount) {
        ApplyRowRule(form, row + 1, ChangedBy::Program);
    }
}

void ChangePeriodicity(SettingsForm& form, int row, int periodicity, ChangedBy by) {
    form.cbPeriodicity[Index(row)] = periodicity;
    ApplyRowRule(form, row, by);
}

bool CanClearRow(const SettingsForm& form, int row) {
    // With rows 1 and 2 used and row 3 not, row 2 can be cleared but row 1 cannot, because row 2
    // still follows it.
    return HasPeriodicity(form, row) && (row == keys::kSlotCount || !HasPeriodicity(form, row + 1));
}

void ClearRow(SettingsForm& form, int row) {
    ChangePeriodicity(form, row, kSlotNotUsed, ChangedBy::User);
}

RowView ViewOfRow(const SettingsForm& form, int row) {
    const int periodicity = form.cbPeriodicity[Index(row)];
    const bool used = periodicity != kSlotNotUsed;
    RowView view;
    // row == 1 is tested first, so row - 1 never reaches index -1. Otherwise a row is offered only
    // when it is used or the row above is, so rows fill in order.
    view.periodicityEnabled = row == 1 || used || HasPeriodicity(form, row - 1);
    view.showsMinutes = periodicity == int(Periodicity::Periodic);
    view.timeEnabled = used;
    view.timeFormat = periodicity == kDayOfMonth ? "DD HH:NN" : "HH:NN";
    view.folderEnabled = used;
    view.clearEnabled = CanClearRow(form, row);
    return view;
}

std::optional<std::string> ReadPeriodTime(std::string_view text, int periodicity) {
    text = Trim(text);
    std::optional<int> day = 1;
    if (periodicity == kDayOfMonth) {
        // For the day of month the day comes before the first space: "5 8:07" gives day 5, and
        // "8:07" is then read as the time.
        const std::size_t space = text.find(' ');
        if (space == std::string_view::npos) {
            return std::nullopt;
        }
        day = ReadNumber(text.substr(0, space), 1, 31);
        text = Trim(text.substr(space + 1));
    }
    const std::size_t colon = text.find(':');
    if (!day || colon == std::string_view::npos) {
        return std::nullopt;
    }
    const auto hour = ReadNumber(text.substr(0, colon), 0, 23);
    const std::string_view minuteText = text.substr(colon + 1);
    // Hours may have one digit but minutes need exactly two: "8:07" becomes "08:07", while "8:7"
    // is refused.
    const auto minute = minuteText.size() == 2 ? ReadNumber(minuteText, 0, 59) : std::nullopt;
    if (!hour || !minute) {
        return std::nullopt;
    }
    // Sixteen bytes hold "DD HH:NN" and its terminator, since every number is limited to two
    // digits.
    char buffer[16];
    if (periodicity == kDayOfMonth) {
        std::snprintf(buffer, sizeof buffer, "%02d %02d:%02d", *day, *hour, *minute);
    } else {
        std::snprintf(buffer, sizeof buffer, "%02d:%02d", *hour, *minute);
    }
    return std::string(buffer);
}

std::optional<FormMessage> ChangeRunType(SettingsForm& form, int index, ChangedBy by) {
    form.ComboBox2 = index;
    // Any other run type leaves the autostart box as it is.
    if (index != kRunAsService) {
        return std::nullopt;
    }
    form.CheckBox7 = false;
    // The warning comes only from the user's own choice, so loading a saved service setting shows
    // nothing.
    if (by != ChangedBy::User) {
        return std::nullopt;
    }
    return FormMessage{
        "Внимание",
        WrapText("Для работы программы в качестве службы личный сертификат должен быть "
                 "установлен в хранилище компьютера (а не пользователя!). Установка сертификата "
                 "в хранилище компьютера производится с помощью СКЗИ \"КриптоПро\".",
                 60)};
}

bool IsAutostartEnabled(const SettingsForm& form) {
    return form.ComboBox2 != kRunAsService;
}

void ChangeProvider(SettingsForm& form, int index) {
    form.ComboBox1 = index;
    // Providers are compared by order: every index above kProviderCryptoPro counts as one that
    // signs with its active certificate.
    if (index > kProviderCryptoPro) {
        form.Edit4 = kActiveCertificateText;
    } else {
        form.Edit4.clear();
    }
}

void ChangeCertWarning(SettingsForm& form, bool ticked) {
    form.CheckBox5 = ticked;
    if (!ticked) {
        form.Edit18.clear();
        form.Edit20.clear();
    }
}

CertificateView ViewOfCertificate(const SettingsForm& form) {
    CertificateView view;
    // Uses the same split as ChangeProvider, so the serial is editable exactly when that function
    // left it empty.
    view.serialEditable = form.ComboBox1 <= kProviderCryptoPro;
    view.chooserVisible = view.serialEditable;
    view.warningFieldsEnabled = form.CheckBox5;
    return view;
}

void ProxyHostEdited(SettingsForm& form) {
    // Edit12 and MaskEdit2 are cleared as well, even though only Edit11 is required when a host is
    // set.
    if (form.Edit10.empty()) {
        form.Edit11.clear();
        form.Edit12.clear();
        form.MaskEdit2.clear();
    }
}

void FtpHostEdited(SettingsForm& form) {
    if (form.Edit14.empty()) {
        form.Edit19.clear();
        form.Edit15.clear();
        form.Edit16.clear();
        form.MaskEdit3.clear();
    }
}

}  // namespace vardex
