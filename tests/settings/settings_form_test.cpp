/*
 * Tests LoadForm, which turns the keys of a SettingsStore into SettingsForm control values, and
 * SaveForm, which writes them back into the store. A realistic file must survive the round trip
 * unchanged, and keys new to the store are appended in the window's order. Stored numbers out of a
 * control's range load as -1, REQDATA is the inverse of CheckBox1, an empty host drops its whole
 * group, a log folder gets a file name, and row times are parsed and saved according to the row's
 * periodicity.
 */
#include "settings/settings_form.h"

#include "settings/form_rules.h"
#include "settings/stored_password.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vardex {
namespace {

// Passwords are stored encoded, so the form must show them decoded; row 3 is unset (periodicity
// -1) and has no folder or storage period.
std::string RealisticIni() {
    return "; written by hand, then by the settings window\r\n"
           "PERIODICITY1=0\r\n"
           "PERIODTIME1=60\r\n"
           "REESTRDIR1=/srv/reestr/hourly\r\n"
           "STORAGEPERIOD1=30\r\n"
           "PERIODICITY2=11\r\n"
           "PERIODTIME2=05 03:30\r\n"
           "REESTRDIR2=/srv/reestr/monthly\r\n"
           "STORAGEPERIOD2=0\r\n"
           "PERIODICITY3=-1\r\n"
           "PERIODTIME3=00:00\r\n"
           "START_TYPE=1\r\n"
           "TIMEOUTZ=2\r\n"
           "FILELOG=/var/log/vardex/vardex.log\r\n"
           "SKZI_TYPE=1\r\n"
           "CERT_SN=0123ABCD\r\n"
           "ALIVE=0\r\n"
           "REQDATA=1\r\n"
           "MAILERR=1\r\n"
           "REQUERYCNT=5\r\n"
           "COUNTP=5\r\n"
           "UPDATECHECK=1\r\n"
           "CERTCHECK=1\r\n"
           "JOTTINGCHECK=0\r\n"
           "CERTTIME=30\r\n"
           "CERTMAIL=pki@operator.ru;noc@operator.ru\r\n"
           "MAILRSTR=reestr@operator.ru\r\n"
           "EMAIL=noc@operator.ru\r\n"
           "FROMMAIL=vardex@operator.ru\r\n"
           "SMTPHost=mail.operator.ru\r\n"
           "SMTPPort=587\r\n"
           "SMTPAccount=vardex\r\n"
           "SMTPPassword=" +
           EncodeStoredPassword("smtp secret") +
           "\r\n"
           "SMTPTLS=1\r\n"
           "PROXYSERVER=proxy.operator.ru\r\n"
           "PROXYPORT=3128\r\n"
           "PROXYUSERNAME=vardex\r\n"
           "PROXYPASSWORD=" +
           EncodeStoredPassword("proxy") +
           "\r\n"
           "FTPSERVER=ftp.operator.ru\r\n"
           "FTPDIR=/incoming\r\n"
           "FTPPORT=21\r\n"
           "FTPUSERNAME=upload\r\n"
           "FTPPASSWORD=" +
           EncodeStoredPassword("ftp") +
           "\r\n"
           "LASTCODE=3f2a\r\n"
           "LASTDATE=12.12.2026 10:00:00\r\n";
}

// Takes the text before the first '=' of each raw line in order; a line without '=' yields the
// whole line, since npos makes substr take the rest.
std::vector<std::string> KeyNames(const SettingsStore& store) {
    std::vector<std::string> names;
    for (const auto& line : store.rawLines()) {
        names.push_back(line.substr(0, line.find('=')));
    }
    return names;
}

// Row 1 (periodicity 0) reads PERIODTIME1=60 as minutes, and row 3 has no storage period because
// STORAGEPERIOD3 is absent. After the round trip the serialized text must match, the comment line
// and key order included.
TEST(SettingsForm, RealisticFileComesBackUnchanged) {
    SettingsStore store;
    store.parse(RealisticIni());
    const SettingsForm form = LoadForm(store);

    EXPECT_EQ(form.cbPeriodicity, (SettingsForm::Rows<int>{0, 11, -1}));
    EXPECT_EQ(form.EditPeriodMin[0], 60);
    EXPECT_EQ(form.EditPeriodTime[1], "05 03:30");
    EXPECT_EQ(form.EditStoragePeriod[1], 0);
    EXPECT_EQ(form.EditStoragePeriod[2], std::nullopt);
    EXPECT_EQ(form.ComboBox1, kProviderCryptoPro);
    EXPECT_EQ(form.ComboBox2, 0);
    EXPECT_FALSE(form.CheckBox1);
    EXPECT_FALSE(form.CheckBox2);
    EXPECT_TRUE(form.CheckBox3);
    EXPECT_FALSE(form.CheckBox8);
    EXPECT_EQ(form.MaskEdit1, "smtp secret");
    EXPECT_EQ(form.MaskEdit2, "proxy");
    EXPECT_EQ(form.MaskEdit3, "ftp");

    SettingsStore saved = store;
    SaveForm(form, saved);
    EXPECT_EQ(saved.serialize(), store.serialize());
}

// The store holds only COUNTP, so every key SaveForm writes is new and lands after it. ComboBox1 0
// is saved as SKZI_TYPE "1" and ComboBox2 1 as START_TYPE "2", which comes last. Unset rows 2 and
// 3 still write periodicity and time, but no folder or storage period.
TEST(SettingsForm, KeysNewToTheFileAreAppendedInTheWindowsOrder) {
    SettingsForm form;
    ChangePeriodicity(form, 1, 1);
    form.EditReestrDir[0] = "/srv/reestr";
    form.Edit2 = "2";
    form.Edit3 = "/var/log/vardex.log";
    form.ComboBox1 = 0;
    form.Edit4 = "01";
    form.dbeReestrRequeryCnt = "5";
    form.Edit18 = "30";
    form.Edit20 = "pki@operator.ru";
    form.Edit17 = "reestr@operator.ru";
    form.Edit5 = "a@b";
    form.Edit6 = "c@d";
    form.Edit7 = "smtp";
    form.Edit8 = "25";
    form.Edit9 = "login";
    form.MaskEdit1 = "p";
    // Every proxy and FTP field is given a value, so both groups are written in full.
    for (std::string* text :
         {&form.Edit10, &form.Edit11, &form.Edit12, &form.MaskEdit2, &form.Edit14, &form.Edit19,
          &form.Edit15, &form.Edit16, &form.MaskEdit3}) {
        *text = "x";
    }
    form.ComboBox2 = 1;

    SettingsStore store;
    store.set("COUNTP", "5");
    SaveForm(form, store);
    const std::vector<std::string> expected = {
        "COUNTP",       "PERIODICITY1", "PERIODTIME1",   "REESTRDIR1",    "STORAGEPERIOD1",
        "PERIODICITY2", "PERIODTIME2",  "PERIODICITY3",  "PERIODTIME3",   "TIMEOUTZ",
        "FILELOG",      "SKZI_TYPE",    "CERT_SN",       "ALIVE",         "REQDATA",
        "MAILERR",      "REQUERYCNT",   "UPDATECHECK",   "CERTCHECK",     "JOTTINGCHECK",
        "CERTTIME",     "CERTMAIL",     "MAILRSTR",      "EMAIL",         "FROMMAIL",
        "SMTPHost",     "SMTPPort",     "SMTPAccount",   "SMTPPassword",  "SMTPTLS",
        "PROXYSERVER",  "PROXYPORT",    "PROXYUSERNAME", "PROXYPASSWORD", "FTPSERVER",
        "FTPDIR",       "FTPPORT",      "FTPUSERNAME",   "FTPPASSWORD",   "START_TYPE",
    };
    EXPECT_EQ(KeyNames(store), expected);
    EXPECT_EQ(DecodeStoredPassword(store.get("SMTPPassword")), "p");
    EXPECT_EQ(store.get("START_TYPE"), "2");
    EXPECT_EQ(store.get("SKZI_TYPE"), "1");
}

// PERIODICITY1 is stored as the index, and "12" or text gives -1. SKZI_TYPE and START_TYPE are the
// index plus one: 3 gives 2, 2 gives 1, 1 gives 0, while 0 and SKZI_TYPE 4 give -1. Keys not set
// load as -1.
TEST(SettingsForm, StoredNumbersMapToTheirControls) {
    const struct {
        const char* key;
        const char* value;
        int periodicity1;
        int provider;
        int runType;
    } cases[] = {
        {"PERIODICITY1", "3", 3, -1, -1},  {"PERIODICITY1", "-1", -1, -1, -1},
        {"PERIODICITY1", "x", -1, -1, -1}, {"PERIODICITY1", "12", -1, -1, -1},
        {"SKZI_TYPE", "0", -1, -1, -1},    {"SKZI_TYPE", "3", -1, 2, -1},
        {"SKZI_TYPE", "4", -1, -1, -1},    {"START_TYPE", "2", -1, -1, 1},
        {"START_TYPE", "0", -1, -1, -1},   {"START_TYPE", "1", -1, -1, 0},
    };
    for (const auto& c : cases) {
        SettingsStore store;
        store.set(c.key, c.value);
        const SettingsForm form = LoadForm(store);
        EXPECT_EQ(form.cbPeriodicity[0], c.periodicity1) << c.key << "=" << c.value;
        EXPECT_EQ(form.ComboBox1, c.provider) << c.key << "=" << c.value;
        EXPECT_EQ(form.ComboBox2, c.runType) << c.key << "=" << c.value;
    }

    // Saving the defaults reverses the mapping: -1 is written as "-1" for the periodicity and as
    // "0" for SKZI_TYPE and START_TYPE.
    SettingsStore saved;
    SaveForm(SettingsForm{}, saved);
    EXPECT_EQ(saved.get("PERIODICITY1"), "-1");
    EXPECT_EQ(saved.get("SKZI_TYPE"), "0");
    EXPECT_EQ(saved.get("START_TYPE"), "0");
}

// Only "0" ticks the box, so an empty REQDATA leaves it clear; saving writes the inverse of the
// tick.
TEST(SettingsForm, UnchangedRegistryBoxIsTheInverseOfReqData) {
    for (const auto& [stored, ticked] : {std::pair{"0", true}, {"1", false}, {"", false}}) {
        SettingsStore store;
        store.set("REQDATA", stored);
        EXPECT_EQ(LoadForm(store).CheckBox1, ticked) << "REQDATA=" << stored;
    }
    SettingsForm form;
    SettingsStore store;
    form.CheckBox1 = true;
    SaveForm(form, store);
    EXPECT_EQ(store.get("REQDATA"), "0");
    form.CheckBox1 = false;
    SaveForm(form, store);
    EXPECT_EQ(store.get("REQDATA"), "1");
}

// Clearing the proxy and FTP hosts removes every key of both groups, while unrelated SMTP keys
// stay.
TEST(SettingsForm, EmptyHostRemovesItsWholeGroup) {
    SettingsStore store;
    store.parse(RealisticIni());
    SettingsForm form = LoadForm(store);
    form.Edit10.clear();
    form.Edit14.clear();
    SaveForm(form, store);
    for (const char* key : {"PROXYSERVER", "PROXYPORT", "PROXYUSERNAME", "PROXYPASSWORD",
                            "FTPSERVER", "FTPDIR", "FTPPORT", "FTPUSERNAME", "FTPPASSWORD"}) {
        EXPECT_FALSE(store.contains(key)) << key;
    }
    EXPECT_EQ(store.get("SMTPPort"), "587");
}

// An existing folder, with or without a trailing slash, gets "/vardex.log" appended; a file path
// is kept, and so is a path into a missing folder, exactly as typed.
TEST(SettingsForm, LogFolderGetsTheLogFileName) {
    const test::TempDir dir;
    const std::string typedFile = dir.file("work.log");
    const struct {
        std::string typed;
        std::string stored;
    } cases[] = {
        {dir.path(), dir.path() + "/vardex.log"},
        {dir.path() + "/", dir.path() + "/vardex.log"},
        {typedFile, typedFile},
        {dir.file("missing") + "/", dir.file("missing") + "/"},
    };
    for (const auto& c : cases) {
        SettingsForm form;
        form.Edit3 = c.typed;
        SettingsStore store;
        SaveForm(form, store);
        EXPECT_EQ(store.get("FILELOG"), c.stored) << c.typed;
    }
}

// For periodicity 0 the minutes are read: 45 is kept, text, empty and 5 fall back to 30, and 20000
// is cut to 10000; other periodicities leave the minutes at 30. Periodicities 1 and 2 show
// "HH:MM", padding "7:05" to "07:05" and turning anything invalid into "00:00". Periodicity 11
// shows "DD HH:MM" with days 1 to 31 and falls back to "01 00:00".
TEST(SettingsForm, RowTimesAreReadByPeriodicityAndUnreadableOnesIgnored) {
    const struct {
        const char* periodicity;
        const char* time;
        std::optional<int> minutes;
        const char* shown;
    } cases[] = {
        {"0", "45", 45, ""},
        {"0", "abc", 30, ""},
        {"0", "", 30, ""},
        {"0", "5", 30, ""},
        {"0", "20000", 10000, ""},
        {"1", "7:05", 30, "07:05"},
        {"1", "23:59", 30, "23:59"},
        {"1", "24:00", 30, "00:00"},
        {"1", "10:5", 30, "00:00"},
        {"1", "ten", 30, "00:00"},
        {"2", "", 30, "00:00"},
        {"11", "5 7:05", 30, "05 07:05"},
        {"11", "31 23:00", 30, "31 23:00"},
        {"11", "10:00", 30, "01 00:00"},
        {"11", "32 10:00", 30, "01 00:00"},
    };
    for (const auto& c : cases) {
        SettingsStore store;
        store.set("PERIODICITY1", c.periodicity);
        store.set("PERIODTIME1", c.time);
        const SettingsForm form = LoadForm(store);
        EXPECT_EQ(form.EditPeriodMin[0], c.minutes) << c.periodicity << " " << c.time;
        if (std::string(c.periodicity) != "0") {
            EXPECT_EQ(form.EditPeriodTime[0], c.shown) << c.periodicity << " " << c.time;
        }
    }
}

// Each row saves the field its periodicity uses: row 1 its minutes, row 2 its time text, and unset
// row 3 "00:00". Once those fields are emptied, the keys are removed, and STORAGEPERIOD1 goes too
// because the form holds no storage period for row 1.
TEST(SettingsForm, RowTimeIsSavedFromTheFieldItsPeriodicityShows) {
    SettingsForm form;
    form.EditPeriodMin = {45, 45, 45};
    form.EditPeriodTime = {"10:00", "10:00", ""};
    form.cbPeriodicity = {0, 1, -1};
    SettingsStore store;
    SaveForm(form, store);
    EXPECT_EQ(store.get("PERIODTIME1"), "45");
    EXPECT_EQ(store.get("PERIODTIME2"), "10:00");
    EXPECT_EQ(store.get("PERIODTIME3"), "00:00");

    form.EditPeriodMin[0].reset();
    form.EditPeriodTime[1].clear();
    store.set("STORAGEPERIOD1", "7");
    SaveForm(form, store);
    EXPECT_FALSE(store.contains("PERIODTIME1"));
    EXPECT_FALSE(store.contains("PERIODTIME2"));
    EXPECT_FALSE(store.contains("STORAGEPERIOD1"));
}

}  // namespace
}  // namespace vardex
