#pragma once

#include "settings/periodicity.h"
#include "settings/settings_keys.h"
#include "settings/settings_store.h"

#include <array>
#include <optional>
#include <string>

namespace vardex {

// The values of the settings window's controls, each member named as its control; the
// window only shows them. Row arrays hold the request slot rows 1..3 at 0..2. Passwords
// are plain here and encoded only in vardex.ini.
struct SettingsForm {
    template <typename T>
    using Rows = std::array<T, keys::kSlotCount>;

    Rows<int> cbPeriodicity{kSlotNotUsed, kSlotNotUsed, kSlotNotUsed};  // 0..11, -1 = none
    Rows<std::optional<int>> EditPeriodMin;      // minutes, shown for periodicity 0
    Rows<std::string> EditPeriodTime;            // "HH:NN", "DD HH:NN" for the day of month
    Rows<std::string> EditReestrDir;             // folder of the row's registry archives
    Rows<std::optional<int>> EditStoragePeriod;  // days, 0 = "Всегда"

    std::string Edit2;       // minutes between result polls
    std::string Edit3;       // work log
    int ComboBox1 = -1;      // crypto provider, -1 = none
    std::string Edit4;       // certificate serial
    bool CheckBox1 = false;  // load the registry even when unchanged
    bool CheckBox2 = false;  // notices after successful loads
    bool CheckBox3 = false;  // notices about errors
    std::string dbeReestrRequeryCnt;

    std::string Edit5;       // notice recipient
    std::string Edit6;       // sender
    std::string Edit7;       // SMTP host
    std::string Edit8;       // SMTP port
    bool CheckBox6 = false;  // SMTP over TLS
    std::string Edit9;       // SMTP login
    std::string MaskEdit1;   // SMTP password

    std::string Edit10;  // proxy host
    std::string Edit11;  // proxy port
    std::string Edit12;  // proxy login
    std::string MaskEdit2;

    std::string Edit14;  // FTP host
    std::string Edit19;  // FTP folder
    std::string Edit15;  // FTP port
    std::string Edit16;  // FTP login
    std::string MaskEdit3;

    bool CheckBox4 = false;  // program update check
    bool CheckBox5 = false;  // certificate expiry notices
    bool CheckBox8 = false;  // memo check
    std::string Edit18;      // days before expiry
    std::string Edit20;      // expiry notice recipients
    std::string Edit17;      // registry restriction mail

    int ComboBox2 = -1;      // run type, -1 = none
    bool CheckBox7 = false;  // autostart entry; kept outside vardex.ini (autostart.h)
};

inline constexpr int kPeriodMinutesMin = 30;
inline constexpr int kPeriodMinutesMax = 10000;
inline constexpr int kStorageDaysMax = 1000;
// Entries of ComboBox1: SKZI_TYPE 1..3.
inline constexpr int kProviderCount = 3;
inline constexpr int kProviderCryptoPro = 0;
// Entries of ComboBox2: START_TYPE 1 (application) and 2 (service).
inline constexpr int kRunTypeCount = 2;
inline constexpr int kRunAsService = 1;

// The window's values from the store. Each row's periodicity is set as if the user had
// chosen it, so the row's time starts from its reset value and a time that cannot be
// read stays there; a periodicity outside 0..11 reads as none. Minutes and storage days
// are brought into their fields' ranges, as the fields would. The autostart box takes
// autostartExists before the run type, which may untick it.
SettingsForm LoadForm(const SettingsStore& store, bool autostartExists = false);

// Copies the values into the store, in vardex.ini's key order so that new keys are
// appended in it. Empty values remove their keys; an empty proxy or FTP host removes
// all of its group's keys. A log path naming an existing folder gets "vardex.log" in
// it. COUNTP, the run-time keys and the autostart entry are left alone. Throws
// std::invalid_argument for a value that Windows-1251 cannot hold.
void SaveForm(const SettingsForm& form, SettingsStore& store);

}  // namespace vardex
