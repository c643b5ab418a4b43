/*
 * Checks ValidateSettings, which turns a SettingsStore into a list of findings, each with a
 * message for the user, the form field it concerns and the settings key to set. CompleteSettings
 * builds a store that passes; most tests copy it, change a few keys and compare the findings
 * exactly, so the expected strings pin both the wording and the order in which the checks run.
 * Setting a key to an empty string removes it, which is how the tests make a value absent.
 */
#include "settings/settings_validation.h"

#include "settings/settings_keys.h"
#include "settings/stored_password.h"

#include <gtest/gtest.h>

#include <functional>

namespace vardex {
namespace {

// Slot 1 is fully set, slots 2 and 3 are turned off with -1, and MAILERR=1 makes the six mail keys
// needed; SKZI_TYPE 1 makes CERT_SN needed, as the no-serial case shows.
SettingsStore CompleteSettings() {
    SettingsStore s;
    s.set("PERIODICITY1", "1");
    s.set("PERIODTIME1", "10:00");
    s.set("REESTRDIR1", "/srv/reestr");
    s.set("STORAGEPERIOD1", "30");
    s.set("PERIODICITY2", "-1");
    s.set("PERIODICITY3", "-1");
    s.set("FILELOG", "/var/log/vardex.log");
    s.set("TIMEOUTZ", "2");
    s.set("SKZI_TYPE", "1");
    s.set("CERT_SN", "0123ABCD");
    s.set("REQUERYCNT", "5");
    s.set("START_TYPE", "2");
    s.set("MAILERR", "1");
    s.set("EMAIL", "noc@operator.ru");
    s.set("FROMMAIL", "vardex@operator.ru");
    s.set("SMTPHost", "mail.operator.ru");
    s.set("SMTPPort", "25");
    s.set("SMTPAccount", "vardex");
    // The password is kept in its encoded form; a value that does not decode counts as missing, as
    // the "password does not verify" case shows.
    s.set("SMTPPassword", EncodeStoredPassword("secret"));
    return s;
}

std::vector<std::string> Messages(const SettingsStore& s) {
    std::vector<std::string> messages;
    for (const auto& finding : ValidateSettings(s)) {
        messages.push_back(finding.message);
    }
    return messages;
}

TEST(SettingsValidation, CompleteSettingsHaveNoFindings) {
    EXPECT_TRUE(ValidateSettings(CompleteSettings()).empty());
}

TEST(SettingsValidation, EachMissingValueGivesItsMessageAndField) {
    // Each case starts from a fresh complete store and breaks one rule, so exactly one finding
    // must come, with that rule's message and form field.
    const struct {
        const char* what;
        std::function<void(SettingsStore&)> change;
        const char* message;
        const char* field;
    } cases[] = {
        {"no first row", [](auto& s) { s.set("PERIODICITY1", "-1"); },
         "Первая строка в группе \"Основные - Параметры запросов на получение реестров\" не может "
         "быть пустой",
         "cbPeriodicity1"},
        {"used slot 3 without time",
         [](auto& s) {
             // PERIODICITY3=0 makes slot 3 used; its folder and keep period are given, so only the
             // missing time is reported, and for this slot it names EditPeriodMin3.
             s.set("PERIODICITY3", "0");
             s.set("REESTRDIR3", "/x");
             s.set("STORAGEPERIOD3", "0");
         },
         "Значение параметра \"Основные - Параметры запросов на получение реестров - Время\" не "
         "может быть пустым",
         "EditPeriodMin3"},
        {"no folder", [](auto& s) { s.set("REESTRDIR1", ""); },
         "Значение параметра \"Основные - Параметры запросов на получение реестров - Каталог для "
         "реестров\" не может быть пустым",
         "EditReestrDir1"},
        {"no log", [](auto& s) { s.set("FILELOG", ""); },
         "Значение параметра \"Основные - Файл лога\" не может быть пустым", "Edit3"},
        {"provider none", [](auto& s) { s.set("SKZI_TYPE", "0"); },
         "Значение параметра \"Сертификат - Тип криптографии\" не может быть пустым", "ComboBox1"},
        {"no serial", [](auto& s) { s.set("CERT_SN", ""); },
         "При типе криптографии=\"КриптоПро CSP\" значение параметра \"Сертификат - Серийный номер "
         "сертификата\" не может быть пустым",
         "Edit4"},
        {"proxy without port", [](auto& s) { s.set("PROXYSERVER", "proxy"); },
         "Значение параметра \"Прокси-сервер - Прокси порт\" не может быть пустым", "Edit11"},
        {"service type missing", [](auto& s) { s.set("START_TYPE", "0"); },
         "Значение параметра \"Тип запуска\" не может быть пустым", "ComboBox2"},
        {"password does not verify", [](auto& s) { s.set("SMTPPassword", "ABCD"); },
         "Значение параметра \"Сообщения - SMTP-пароль\" не может быть пустым", "MaskEdit1"},
        {"ftp without password",
         [](auto& s) {
             // Naming an FTP server makes the other FTP keys needed; all but the password are
             // given.
             s.set("FTPSERVER", "ftp");
             s.set("FTPDIR", "/in");
             s.set("FTPPORT", "21");
             s.set("FTPUSERNAME", "u");
         },
         "Значение параметра \"FTP-сервер - Пароль\" не может быть пустым", "MaskEdit3"},
    };
    for (const auto& c : cases) {
        SettingsStore s = CompleteSettings();
        c.change(s);
        const auto findings = ValidateSettings(s);
        // ASSERT ends the whole test on a wrong count, so findings[0] is never read from an empty
        // list.
        ASSERT_EQ(findings.size(), 1u) << c.what;
        EXPECT_EQ(findings[0].message, c.message) << c.what;
        EXPECT_EQ(findings[0].field, c.field) << c.what;
        // The command line tells which key to set: one of the table's.
        EXPECT_NE(keys::FindKey(findings[0].key), nullptr) << c.what << ": " << findings[0].key;
    }
}

// Slots 2 and 3 are both used and both lack time, folder and keep period, yet each of those
// messages appears once. CERTCHECK=1 adds the notice-days and e-mail checks, FTPSERVER adds the
// FTP ones, and every other key is absent, so nearly every check fires.
TEST(SettingsValidation, FindingsComeInTheWindowsOrderOncePerKind) {
    SettingsStore s;
    s.set("PERIODICITY1", "-1");
    s.set("PERIODICITY2", "1");
    s.set("PERIODICITY3", "2");
    s.set("CERTCHECK", "1");
    s.set("FTPSERVER", "ftp");
    s.set("SKZI_TYPE", "1");
    const std::vector<std::string> expected = {
        "Первая строка в группе \"Основные - Параметры запросов на получение реестров\" не может "
        "быть пустой",
        "Значение параметра \"Основные - Параметры запросов на получение реестров - Время\" не "
        "может быть пустым",
        "Значение параметра \"Основные - Параметры запросов на получение реестров - Каталог для "
        "реестров\" не может быть пустым",
        "Значение параметра \"Основные - Параметры запросов на получение реестров - Хранить\" не "
        "может быть пустым",
        "Значение параметра \"Основные - Файл лога\" не может быть пустым",
        "Значение параметра \"Основные - Период проверки готовности реестра\" не может быть пустым",
        "При типе криптографии=\"КриптоПро CSP\" значение параметра \"Сертификат - Серийный номер "
        "сертификата\" не может быть пустым",
        "Значение параметра \"Сертификат - Уведомления - количество дней\" не может быть пустым",
        "Значение параметра \"Сертификат - Уведомления - e-mail назначения\" не может быть пустым",
        "Значение параметра \"Дополнительные - При неудачных попытках повторять запрос готовности "
        "реестра\" не может быть пустым",
        "Значение параметра \"Тип запуска\" не может быть пустым",
        "Значение параметра \"Сообщения - E-mail источник (откуда)\" не может быть пустым",
        "Значение параметра \"Сообщения - SMTP-хост\" не может быть пустым",
        "Значение параметра \"Сообщения - SMTP-порт\" не может быть пустым",
        "Значение параметра \"Сообщения - SMTP-логин\" не может быть пустым",
        "Значение параметра \"Сообщения - SMTP-пароль\" не может быть пустым",
        "Значение параметра \"Сообщения - E-mail назначения (для сообщений)\" не может быть "
        "пустым",
        "Значение параметра \"FTP-сервер - Путь на FTP-сервере\" не может быть пустым",
        "Значение параметра \"FTP-сервер - Порт\" не может быть пустым",
        "Значение параметра \"FTP-сервер - Логин\" не может быть пустым",
        "Значение параметра \"FTP-сервер - Пароль\" не может быть пустым",
    };
    EXPECT_EQ(Messages(s), expected);
    // The single time finding names slot 2's field, the first used slot that lacks a time.
    EXPECT_EQ(ValidateSettings(s)[1].field, "EditPeriodTime2");
}

TEST(SettingsValidation, NotificationRecipientIsRequiredOnlyWhenNoticesAreOn) {
    SettingsStore s = CompleteSettings();
    // With MAILERR=1 from the complete store, an empty recipient is the one finding.
    s.set("EMAIL", "");
    EXPECT_EQ(Messages(s), std::vector<std::string>{"Значение параметра \"Сообщения - E-mail "
                                                    "назначения (для сообщений)\" не может быть "
                                                    "пустым"});
    // ALIVE must be set to "0" too, since an absent ALIVE counts as a notice that is on.
    s.set("MAILERR", "0");
    s.set("ALIVE", "0");
    EXPECT_TRUE(Messages(s).empty());
}

// PERIODICITY alone decides whether a slot is used. Slot 1 is still checked as the first row when
// its PERIODICITY is absent, while absent slots 2 and 3 produce nothing.
TEST(SettingsValidation, ASlotWithoutPeriodicityIsUnused) {
    const std::string firstRowEmpty =
        "Первая строка в группе \"Основные - Параметры запросов на получение реестров\" не может "
        "быть пустой";
    const struct {
        const char* what;
        std::function<void(SettingsStore&)> change;
        std::vector<std::string> messages;
    } cases[] = {
        // A server set up from the command line often has no keys for slots 2 and 3.
        {"slots 2 and 3 absent",
         [](auto& s) {
             s.set("PERIODICITY2", "");
             s.set("PERIODICITY3", "");
         },
         {}},
        {"slot 1 absent though its other keys are there",
         [](auto& s) { s.set("PERIODICITY1", ""); },
         {firstRowEmpty}},
    };
    for (const auto& c : cases) {
        SettingsStore s = CompleteSettings();
        c.change(s);
        EXPECT_EQ(Messages(s), c.messages) << c.what;
    }
}

TEST(SettingsValidation, CycleMailNeedsTheMailSettingsUnlessBothNoticesAreOff) {
    const std::vector<std::string> mailSettings = {
        "Значение параметра \"Сообщения - E-mail источник (откуда)\" не может быть пустым",
        "Значение параметра \"Сообщения - SMTP-хост\" не может быть пустым",
        "Значение параметра \"Сообщения - SMTP-порт\" не может быть пустым",
        "Значение параметра \"Сообщения - SMTP-логин\" не может быть пустым",
        "Значение параметра \"Сообщения - SMTP-пароль\" не может быть пустым",
        "Значение параметра \"Сообщения - E-mail назначения (для сообщений)\" не может быть "
        "пустым",
    };
    // "" leaves the key out of the file; only "0" stops a notice.
    const struct {
        const char* alive;
        const char* mailErr;
        bool mailSent;
    } cases[] = {
        {"", "", true},   {"0", "", true},  {"", "0", true},
        {"1", "0", true}, {"0", "1", true}, {"0", "0", false},
    };
    // Only the pair "0","0" turns both notices off; a key removed by "" counts as on, so five of
    // the six rows expect all six mail messages.
    for (const auto& c : cases) {
        SettingsStore s = CompleteSettings();
        // With all six mail keys cleared, every mail finding appears whenever a notice is on, in
        // the fixed order of mailSettings.
        for (const char* key :
             {"EMAIL", "FROMMAIL", "SMTPHost", "SMTPPort", "SMTPAccount", "SMTPPassword"}) {
            s.set(key, "");
        }
        s.set("ALIVE", c.alive);
        s.set("MAILERR", c.mailErr);
        EXPECT_EQ(Messages(s), c.mailSent ? mailSettings : std::vector<std::string>{})
            << "ALIVE=" << c.alive << " MAILERR=" << c.mailErr;
    }
}

}  // namespace
}  // namespace vardex
