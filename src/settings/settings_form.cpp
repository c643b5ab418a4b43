/*
 * Converts between the settings store's text values and the settings form's fields in both
 * directions. LoadForm sets every request slot's periodicity first, then reads each row and the
 * single fields, turning 1-based stored list numbers into 0-based entries, "1" into checked boxes
 * and encoded passwords into plain text. SaveForm writes the fields back under the same keys with
 * the reverse conversions, and it only sets the keys it names, so other lines of the store keep
 * their values.
 */
#include "settings/settings_form.h"

#include "common/files.h"
#include "common/text.h"
#include "settings/form_rules.h"
#include "settings/stored_password.h"

#include <algorithm>

namespace vardex {
namespace {

constexpr std::string_view kLogFileName = "vardex.log";

// Out-of-range numbers are pulled to the nearest bound rather than rejected; with 0..5, "9" gives
// 5, "-3" gives 0 and "abc" gives nullopt.
std::optional<int> ReadClamped(std::string_view text, int min, int max) {
    const auto value = ParseInteger(Trim(text));
    if (!value) {
        return std::nullopt;
    }
    return int(std::clamp<long long>(*value, min, max));
}

// A list entry from its 1-based stored number; -1 for 0, an unknown number or none.
int ReadEntry(std::string_view text, int count) {
    // Stored "3" with enough entries gives index 2; SaveForm adds the 1 back.
    const auto value = ParseInteger(Trim(text), 1, count);
    return value ? int(*value) - 1 : -1;
}

int ReadPeriodicity(std::string_view text) {
    // Anything unparsable or outside 0..11 reads as kSlotNotUsed.
    const auto value = ParseInteger(Trim(text), 0, int(PeriodicityNames.size()) - 1);
    return value ? int(*value) : kSlotNotUsed;
}

std::string Flag(bool on) {
    return on ? "1" : "0";
}

std::string Number(const std::optional<int>& value) {
    return value ? std::to_string(*value) : std::string();
}

// An empty password stays empty in the file instead of being encoded.
std::string Encoded(const std::string& password) {
    return password.empty() ? std::string() : EncodeStoredPassword(password);
}

std::string LogPath(const std::string& text) {
    // Only a path naming an existing folder gets vardex.log appended: an existing /var/log becomes
    // /var/log/ followed by vardex.log; a file path or a missing folder is kept as typed.
    return !text.empty() && FolderExists(text)
               ? WithTrailingSeparator(text) + std::string(kLogFileName)
               : text;
}

std::string SavedPeriodTime(const SettingsForm& form, std::size_t i) {
    const int periodicity = form.cbPeriodicity[i];
    // An unused slot always stores "00:00", whatever its time field holds.
    if (periodicity == kSlotNotUsed) {
        return "00:00";
    }
    if (periodicity == int(Periodicity::Periodic)) {
        // A periodic slot stores its minutes as a number, or an empty text when the field has
        // none.
        return Number(form.EditPeriodMin[i]);
    }
    return form.EditPeriodTime[i];
}

void LoadRow(const SettingsStore& store, SettingsForm& form, int row) {
    const std::size_t i = std::size_t(row - 1);
    // The periodicity must already be in the form: it decides whether the stored time is read as
    // minutes, as a time of day, or not at all.
    const int periodicity = form.cbPeriodicity[i];
    const std::string time = store.get(keys::Slot(keys::PeriodTime, row));
    if (periodicity == int(Periodicity::Periodic)) {
        // A stored value that does not parse leaves the field as it was instead of clearing it.
        if (const auto minutes = ReadClamped(time, kPeriodMinutesMin, kPeriodMinutesMax)) {
            form.EditPeriodMin[i] = minutes;
        }
    } else if (periodicity != kSlotNotUsed) {
        if (auto shown = ReadPeriodTime(time, periodicity)) {
            form.EditPeriodTime[i] = std::move(*shown);
        }
    }
    form.EditReestrDir[i] = store.get(keys::Slot(keys::ReestrDir, row));
    form.EditStoragePeriod[i] =
        ReadClamped(store.get(keys::Slot(keys::StoragePeriod, row)), 0, kStorageDaysMax);
}

}  // namespace

SettingsForm LoadForm(const SettingsStore& store, bool autostartExists) {
    SettingsForm form;
    // Only exactly "1" counts as on; an empty value or any other text reads as off.
    const auto on = [&](std::string_view key) { return store.get(key) == "1"; };
    // All periodicities go in before any row is read, since LoadRow takes each row's periodicity
    // from the form.
    for (int row = 1; row <= keys::kSlotCount; ++row) {
        ChangePeriodicity(form, row, ReadPeriodicity(store.get(keys::Slot(keys::Periodicity, row))),
                          ChangedBy::User);
    }
    for (int row = 1; row <= keys::kSlotCount; ++row) {
        LoadRow(store, form, row);
    }
    form.Edit3 = store.get(keys::FileLog);
    form.Edit2 = store.get(keys::TimeoutZ);
    form.ComboBox1 = ReadEntry(store.get(keys::SkziType), kProviderCount);
    form.Edit4 = store.get(keys::CertSn);
    form.CheckBox2 = on(keys::Alive);
    // The box is the inverse of REQDATA: "0" checks it and SaveForm writes "0" back, while an
    // empty or other value leaves it unchecked and is saved as "1".
    form.CheckBox1 = store.get(keys::ReqData) == "0";
    form.CheckBox3 = on(keys::MailErr);
    form.dbeReestrRequeryCnt = store.get(keys::RequeryCnt);

    form.Edit5 = store.get(keys::Email);
    form.Edit6 = store.get(keys::FromMail);
    form.Edit7 = store.get(keys::SmtpHost);
    form.Edit8 = store.get(keys::SmtpPort);
    form.CheckBox6 = on(keys::SmtpTls);
    form.Edit9 = store.get(keys::SmtpAccount);
    form.MaskEdit1 = DecodeStoredPassword(store.get(keys::SmtpPassword));

    form.Edit10 = store.get(keys::ProxyServer);
    form.Edit11 = store.get(keys::ProxyPort);
    form.Edit12 = store.get(keys::ProxyUserName);
    form.MaskEdit2 = DecodeStoredPassword(store.get(keys::ProxyPassword));

    form.Edit14 = store.get(keys::FtpServer);
    form.Edit19 = store.get(keys::FtpDir);
    form.Edit15 = store.get(keys::FtpPort);
    form.Edit16 = store.get(keys::FtpUserName);
    form.MaskEdit3 = DecodeStoredPassword(store.get(keys::FtpPassword));

    form.CheckBox4 = on(keys::UpdateCheck);
    form.CheckBox5 = on(keys::CertCheck);
    form.CheckBox8 = on(keys::JottingCheck);
    form.Edit18 = store.get(keys::CertTime);
    form.Edit20 = store.get(keys::CertMail);
    form.Edit17 = store.get(keys::MailRstr);

    // The autostart box comes from the argument, not the store, and SaveForm writes no key for it.
    form.CheckBox7 = autostartExists;
    // A missing or unknown start type gives -1, which SaveForm would store as "0".
    ChangeRunType(form, ReadEntry(store.get(keys::StartType), kRunTypeCount), ChangedBy::Program);
    return form;
}

void SaveForm(const SettingsForm& form, SettingsStore& store) {
    for (int row = 1; row <= keys::kSlotCount; ++row) {
        const std::size_t i = std::size_t(row - 1);
        // The periodicity is stored as its plain index, with -1 for an unused slot.
        store.set(keys::Slot(keys::Periodicity, row), std::to_string(form.cbPeriodicity[i]));
        store.set(keys::Slot(keys::PeriodTime, row), SavedPeriodTime(form, i));
        store.set(keys::Slot(keys::ReestrDir, row), form.EditReestrDir[i]);
        store.set(keys::Slot(keys::StoragePeriod, row), Number(form.EditStoragePeriod[i]));
    }
    store.set(keys::TimeoutZ, form.Edit2);
    store.set(keys::FileLog, LogPath(form.Edit3));
    // The 0-based entry is stored 1-based, so no selection (-1) is stored as "0".
    store.set(keys::SkziType, std::to_string(form.ComboBox1 + 1));
    store.set(keys::CertSn, form.Edit4);
    store.set(keys::Alive, Flag(form.CheckBox2));
    // Stored inverted, matching how LoadForm reads REQDATA.
    store.set(keys::ReqData, Flag(!form.CheckBox1));
    store.set(keys::MailErr, Flag(form.CheckBox3));
    // Stored as typed; an empty count is not replaced here, since the REQUERYCNT default is filled
    // only when settings are loaded.
    store.set(keys::RequeryCnt, form.dbeReestrRequeryCnt);
    store.set(keys::UpdateCheck, Flag(form.CheckBox4));
    store.set(keys::CertCheck, Flag(form.CheckBox5));
    store.set(keys::JottingCheck, Flag(form.CheckBox8));
    store.set(keys::CertTime, form.Edit18);
    store.set(keys::CertMail, form.Edit20);
    store.set(keys::MailRstr, form.Edit17);
    store.set(keys::Email, form.Edit5);
    store.set(keys::FromMail, form.Edit6);
    store.set(keys::SmtpHost, form.Edit7);
    store.set(keys::SmtpPort, form.Edit8);
    store.set(keys::SmtpAccount, form.Edit9);
    store.set(keys::SmtpPassword, Encoded(form.MaskEdit1));
    store.set(keys::SmtpTls, Flag(form.CheckBox6));

    // An empty host leaves the group's other values out even when their fields hold some.
    const bool proxy = !form.Edit10.empty();
    store.set(keys::ProxyServer, form.Edit10);
    store.set(keys::ProxyPort, proxy ? form.Edit11 : "");
    store.set(keys::ProxyUserName, proxy ? form.Edit12 : "");
    store.set(keys::ProxyPassword, proxy ? Encoded(form.MaskEdit2) : "");

    // The FTP group follows the same rule as the proxy: without a server its folder, port, user
    // and password are stored empty.
    const bool ftp = !form.Edit14.empty();
    store.set(keys::FtpServer, form.Edit14);
    store.set(keys::FtpDir, ftp ? form.Edit19 : "");
    store.set(keys::FtpPort, ftp ? form.Edit15 : "");
    store.set(keys::FtpUserName, ftp ? form.Edit16 : "");
    store.set(keys::FtpPassword, ftp ? Encoded(form.MaskEdit3) : "");

    // Stored 1-based like the provider type; LoadForm reads it back with kRunTypeCount as the
    // largest number.
    store.set(keys::StartType, std::to_string(form.ComboBox2 + 1));
}

}  // namespace vardex
