#pragma once

#include "settings/settings_form.h"

#include <optional>
#include <string>
#include <string_view>

namespace vardex {

// Whether a change of a control came from the user or from the program (loading,
// a rule running for the rows after a changed one).
enum class ChangedBy { User, Program };

// The row rule of request row 1..3, for the row and every row after it: a user's change
// resets the row's time to 00:00 (day 01 for the day of month) and its minutes to 30; a
// row without periodicity loses its time, folder and storage days; a row with one gets 0
// storage days when it has none.
void ApplyRowRule(SettingsForm& form, int row, ChangedBy by);
// Sets the row's periodicity (0..11, or -1 for none) and runs the row rule.
void ChangePeriodicity(SettingsForm& form, int row, int periodicity,
                       ChangedBy by = ChangedBy::User);

// Only the last used row can be cleared.
bool CanClearRow(const SettingsForm& form, int row);
inline constexpr std::string_view kClearRowQuestion = "Очистить строку параметров запросов?";
// The user's "Очистить": the row's periodicity becomes none.
void ClearRow(SettingsForm& form, int row);

// How a request row's controls are shown.
struct RowView {
    bool periodicityEnabled = false;
    bool showsMinutes = false;  // the minutes field takes the time column instead of the time
    bool timeEnabled = false;   // disabled also means shown blank
    std::string_view timeFormat;
    bool folderEnabled = false;  // the storage field likewise
    bool clearEnabled = false;
};
RowView ViewOfRow(const SettingsForm& form, int row);

// The time of a row in its field's format: "DD HH:NN" for the day of month, "HH:NN"
// otherwise. Hours and minutes may have one digit; nullopt when unreadable.
std::optional<std::string> ReadPeriodTime(std::string_view text, int periodicity);

struct FormMessage {
    std::string caption;
    std::string text;
};

// Sets the run type. Running as a service unticks the autostart box; the user's own
// choice of it also gives the warning to show about the certificate's store.
std::optional<FormMessage> ChangeRunType(SettingsForm& form, int index, ChangedBy by);
// Whether the autostart box can be ticked.
bool IsAutostartEnabled(const SettingsForm& form);

// The certificate controls. Any provider but CryptoPro signs with its active certificate,
// which the serial field then names; with CryptoPro the serial is typed or chosen, and
// the field starts empty.
inline constexpr std::string_view kActiveCertificateText = "Будет использован активный сертификат";
void ChangeProvider(SettingsForm& form, int index);
// The expiry warning switch: unticked, the days and the address are cleared.
void ChangeCertWarning(SettingsForm& form, bool ticked);

struct CertificateView {
    bool serialEditable = true;  // else read-only, showing kActiveCertificateText as its hint
    bool chooserVisible = true;
    bool warningFieldsEnabled = false;  // the days (Edit18) and the address (Edit20)
};
CertificateView ViewOfCertificate(const SettingsForm& form);

// After an edit of the proxy or FTP host: an emptied host clears the rest of its group.
void ProxyHostEdited(SettingsForm& form);
void FtpHostEdited(SettingsForm& form);

}  // namespace vardex
