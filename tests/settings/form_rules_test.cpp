/*
 * Tests the rules that keep the settings form consistent as values change. These cover periodicity
 * per schedule row, clearing rows, reading period times, run type and autostart, the proxy and FTP
 * host groups, and the certificate provider and warning. The rules change a SettingsForm in place,
 * and the View functions derive what each control shows or enables from the form's current values.
 * ChangedBy::Program marks changes made while loading: they keep existing values and return no
 * warning.
 */
#include "settings/form_rules.h"

#include "common/text.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

// Rows are numbered from 1 but stored at row - 1. For row 2, the time is "0" + "2" + ":15" =
// "02:15", the folder is /srv/reestr2 and storage is 20 days.
SettingsForm ThreeUsedRows() {
    SettingsForm form;
    for (int row = 1; row <= 3; ++row) {
        ChangePeriodicity(form, row, 1);
        form.EditPeriodTime[std::size_t(row - 1)] = "0" + std::to_string(row) + ":15";
        form.EditReestrDir[std::size_t(row - 1)] = "/srv/reestr" + std::to_string(row);
        form.EditStoragePeriod[std::size_t(row - 1)] = 10 * row;
    }
    return form;
}

TEST(FormRowRule, ChosenPeriodicityPresetsTheFieldItShows) {
    SettingsForm form = ThreeUsedRows();
    // Setting 90 first shows that choosing periodicity 0 resets the minutes to 30 rather than
    // keeping the old value.
    form.EditPeriodMin[1] = 90;

    ChangePeriodicity(form, 2, 0);
    EXPECT_TRUE(ViewOfRow(form, 2).showsMinutes);
    EXPECT_EQ(form.EditPeriodMin[1], 30);

    // Periodicity 4 resets the time to "00:00" shown as HH:NN. Periodicity 11 adds a day, giving
    // "01 00:00" in DD HH:NN.
    ChangePeriodicity(form, 2, 4);
    EXPECT_FALSE(ViewOfRow(form, 2).showsMinutes);
    EXPECT_EQ(form.EditPeriodTime[1], "00:00");
    EXPECT_EQ(ViewOfRow(form, 2).timeFormat, "HH:NN");

    ChangePeriodicity(form, 2, 11);
    EXPECT_EQ(form.EditPeriodTime[1], "01 00:00");
    EXPECT_EQ(ViewOfRow(form, 2).timeFormat, "DD HH:NN");

    // Folder and storage days stay, and so do the other rows' times.
    EXPECT_EQ(form.EditReestrDir[1], "/srv/reestr2");
    EXPECT_EQ(form.EditStoragePeriod[1], 20);
    EXPECT_EQ(form.EditPeriodTime[0], "01:15");
    EXPECT_EQ(form.EditPeriodTime[2], "03:15");
}

TEST(FormRowRule, ProgramChangeKeepsTheTime) {
    SettingsForm form = ThreeUsedRows();
    // A program change keeps 01:15 instead of the user preset.
    ChangePeriodicity(form, 1, 2, ChangedBy::Program);
    EXPECT_EQ(form.EditPeriodTime[0], "01:15");
}

TEST(FormRowRule, UsedRowWithoutStorageDaysGetsZero) {
    SettingsForm form;
    // A used row gets 0 storage days, while an unused row keeps no value.
    ChangePeriodicity(form, 1, 1);
    EXPECT_EQ(form.EditStoragePeriod[0], 0);
    EXPECT_EQ(form.EditStoragePeriod[1], std::nullopt);
}

TEST(FormRowRule, OnlyTheLastUsedRowCanBeCleared) {
    SettingsForm form = ThreeUsedRows();
    // Rows are cleared from the end, so only the last used row offers clearing.
    EXPECT_FALSE(CanClearRow(form, 1));
    EXPECT_FALSE(CanClearRow(form, 2));
    EXPECT_TRUE(CanClearRow(form, 3));
    EXPECT_FALSE(ViewOfRow(form, 2).clearEnabled);

    ClearRow(form, 3);
    // Clearing sets periodicity to -1, empties time and folder, and drops storage days. Only the
    // first unused row keeps its periodicity enabled, so row 3 is disabled once row 2 is cleared.
    EXPECT_EQ(form.cbPeriodicity[2], -1);
    EXPECT_EQ(form.EditPeriodTime[2], "");
    EXPECT_EQ(form.EditReestrDir[2], "");
    EXPECT_EQ(form.EditStoragePeriod[2], std::nullopt);
    EXPECT_TRUE(ViewOfRow(form, 3).periodicityEnabled);
    EXPECT_FALSE(ViewOfRow(form, 3).timeEnabled);
    EXPECT_FALSE(ViewOfRow(form, 3).folderEnabled);
    EXPECT_TRUE(ViewOfRow(form, 2).clearEnabled);

    ClearRow(form, 2);
    EXPECT_EQ(form.EditReestrDir[1], "");
    EXPECT_FALSE(ViewOfRow(form, 3).periodicityEnabled);
    EXPECT_TRUE(ViewOfRow(form, 2).periodicityEnabled);
    EXPECT_TRUE(ViewOfRow(form, 1).clearEnabled);

    ClearRow(form, 1);
    EXPECT_FALSE(ViewOfRow(form, 2).periodicityEnabled);
    EXPECT_TRUE(ViewOfRow(form, 1).periodicityEnabled);
    EXPECT_FALSE(ViewOfRow(form, 1).clearEnabled);
    EXPECT_EQ(form.EditReestrDir[0], "");
}

TEST(FormRowRule, PeriodTimeIsReadInTheFormatOfItsPeriodicity) {
    const struct {
        const char* text;
        int periodicity;
        std::optional<std::string> shown;
    } cases[] = {
        {"9:05", 1, "09:05"},       {" 23:59 ", 10, "23:59"},     {"24:00", 1, std::nullopt},
        {"12:60", 1, std::nullopt}, {"12", 1, std::nullopt},      {"1 12:00", 1, std::nullopt},
        {"7 8:30", 11, "07 08:30"}, {"0 8:30", 11, std::nullopt}, {"8:30", 11, std::nullopt},
    };
    for (const auto& c : cases) {
        // Hours run 0 to 23 and minutes 0 to 59. A single-digit hour is padded, for example "9:05"
        // gives "09:05", and outer spaces are trimmed. Periodicity 11 needs a day from 1 up ("7
        // 8:30" gives "07 08:30"), while 1 and 10 reject a day.
        EXPECT_EQ(ReadPeriodTime(c.text, c.periodicity), c.shown) << c.text;
    }
}

TEST(FormRunTypeRule, ServiceUnticksAndDisablesAutostart) {
    SettingsForm form;
    form.CheckBox7 = true;
    // Run type 0 leaves autostart ticked and enabled.
    EXPECT_EQ(ChangeRunType(form, 0, ChangedBy::User), std::nullopt);
    EXPECT_TRUE(form.CheckBox7);
    EXPECT_TRUE(IsAutostartEnabled(form));

    // Choosing the service unticks and disables autostart, and warns in lines of at most 60
    // characters each after trimming.
    const auto warning = ChangeRunType(form, kRunAsService, ChangedBy::User);
    EXPECT_FALSE(form.CheckBox7);
    EXPECT_FALSE(IsAutostartEnabled(form));
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->caption, "Внимание");
    EXPECT_NE(warning->text.find("хранилище компьютера (а не"), std::string::npos);
    const auto lines = Split(warning->text, '\n');
    EXPECT_GT(lines.size(), 2u);
    for (const auto& line : lines) {
        EXPECT_LE(Utf8Length(Trim(line)), 60u) << line;
    }

    // Going back re-enables autostart but does not tick it again.
    ChangeRunType(form, 0, ChangedBy::User);
    EXPECT_TRUE(IsAutostartEnabled(form));
    EXPECT_FALSE(form.CheckBox7);
}

TEST(FormRunTypeRule, LoadingAServiceSetupWarnsNobody) {
    SettingsStore store;
    // START_TYPE "2" loads as the service run type with autostart off, and a program change to it
    // warns nobody.
    store.set("START_TYPE", "2");
    const SettingsForm form = LoadForm(store, true);
    EXPECT_EQ(form.ComboBox2, kRunAsService);
    EXPECT_FALSE(form.CheckBox7);
    EXPECT_FALSE(IsAutostartEnabled(form));

    SettingsForm loaded;
    EXPECT_EQ(ChangeRunType(loaded, kRunAsService, ChangedBy::Program), std::nullopt);

    store.set("START_TYPE", "1");
    // START_TYPE "1" loads with CheckBox7 ticked.
    EXPECT_TRUE(LoadForm(store, true).CheckBox7);
}

TEST(FormHostRules, EmptiedHostClearsItsGroup) {
    SettingsForm form;
    form.Edit10 = "proxy";
    form.Edit11 = "3128";
    form.Edit12 = "user";
    form.MaskEdit2 = "pw";
    form.Edit14 = "ftp";
    form.Edit19 = "/in";
    form.Edit15 = "21";
    form.Edit16 = "user";
    form.MaskEdit3 = "pw";

    // Editing a host that is still set keeps its group.
    ProxyHostEdited(form);
    FtpHostEdited(form);
    EXPECT_EQ(form.Edit11, "3128");
    EXPECT_EQ(form.Edit19, "/in");

    form.Edit10.clear();
    // An emptied proxy host clears only the proxy port, user and password; FTP fields are
    // untouched.
    ProxyHostEdited(form);
    EXPECT_EQ(form.Edit11 + form.Edit12 + form.MaskEdit2, "");
    EXPECT_EQ(form.Edit19, "/in");

    form.Edit14.clear();
    // An emptied FTP host clears its folder, port, user and password.
    FtpHostEdited(form);
    EXPECT_EQ(form.Edit19 + form.Edit15 + form.Edit16 + form.MaskEdit3, "");
}

TEST(FormCertificateRules, ProviderAndWarningSwitchSetTheirFields) {
    SettingsForm form;
    form.Edit4 = "0A1B";
    ChangeProvider(form, 1);  // Верба: its active certificate
    // Provider 1 fills the serial with kActiveCertificateText and locks it. Switching back to the
    // provider that needs a serial empties the field for entry.
    EXPECT_EQ(form.Edit4, kActiveCertificateText);
    EXPECT_FALSE(ViewOfCertificate(form).serialEditable);
    EXPECT_FALSE(ViewOfCertificate(form).chooserVisible);
    ChangeProvider(form, kProviderCryptoPro);
    EXPECT_EQ(form.Edit4, "");
    EXPECT_TRUE(ViewOfCertificate(form).serialEditable);

    form.Edit18 = "30";
    form.Edit20 = "pki@operator.ru";
    // Turning the warning on keeps Edit18 and Edit20; turning it off empties both.
    ChangeCertWarning(form, true);
    EXPECT_TRUE(ViewOfCertificate(form).warningFieldsEnabled);
    EXPECT_EQ(form.Edit18, "30");
    ChangeCertWarning(form, false);
    EXPECT_FALSE(ViewOfCertificate(form).warningFieldsEnabled);
    EXPECT_EQ(form.Edit18, "");
    EXPECT_EQ(form.Edit20, "");
}

}  // namespace
}  // namespace vardex
