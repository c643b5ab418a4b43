/*
 * Tests WarnCertExpiry with a recording mail sender in place of a server. A mail goes to the
 * notice recipients when the key's or the certificate's end falls within the CertTime lead. Today
 * is noted in DatProvCert and saved to the ini file, and the check runs at most once a calendar
 * day. The fixture freezes the clock and sends the work log into a temp folder. It starts with an
 * end 200 days away, so no mail is due unless a test moves it.
 */
#include "crypto/cert_expiry.h"

#include "common/cp1251.h"
#include "common/date_time.h"
#include "common/files.h"
#include "log/work_log.h"
#include "settings/settings_keys.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vardex {
namespace {

struct SentMail {
    std::string recipients, subject, body;
};

// Converts a local moment to Unix seconds through the system clock, the form in which
// CertInfoRecord keeps its ends.
std::int64_t UnixOf(LocalTime moment) {
    return std::chrono::duration_cast<std::chrono::seconds>(ToSystem(moment).time_since_epoch())
        .count();
}

class ExpiryWarning : public testing::Test {
protected:
    test::TempDir dir;
    const LocalTime now = MakeLocal(2027, 3, 10, 9, 30, 0);
    test::ScopedClock clock{now};
    SettingsStore settings;
    CertInfoRecord info;
    std::vector<SentMail> mails;
    bool senderWorks = true;
    // Records every attempt, failed ones too, so tests can count tries. With senderWorks false it
    // reports failure with a reason text.
    SendMailFunction send = [this](const std::string& recipients, const std::string& subject,
                                   const std::string& body, std::string& errorText) {
        mails.push_back({recipients, subject, body});
        if (!senderWorks) {
            errorText = "сервер недоступен";
        }
        return senderWorks;
    };

    void SetUp() override {
        SetWorkLogPath(dir.file("vardex.log"));
        settings.set(keys::CertTime, "30");
        settings.set(keys::Email, "noc@example.ru");
        info.serial = "01:0A:FF";
        info.subject = "CN=Тестовый оператор,O=ООО Ромашка";
        info.notAfter = UnixOf(now + std::chrono::days(200));
    }
    // Restores the default log path so later tests do not write into the removed temp folder.
    void TearDown() override { SetWorkLogPath("vardex.log"); }

    void Warn() { WarnCertExpiry(settings, info, send, dir.file("vardex.ini")); }
    std::string Log() {
        try {
            // The log is stored in CP1251. A missing log file reads as empty instead of failing
            // the test.
            return Cp1251ToUtf8(ReadFileData(dir.file("vardex.log")));
        } catch (const FileError&) {
            return {};
        }
    }
    std::string SavedDay() {
        SettingsStore saved;
        saved.parse(ReadFileData(dir.file("vardex.ini")));
        return saved.get(keys::DatProvCert);
    }
};

TEST_F(ExpiryWarning, NamesWhatEndsWithinTheLeadTime) {
    struct Case {
        int keyDays;  // 0: no key usage period
        int certDays;
        std::string phrase;  // empty: no mail
    };
    const Case cases[] = {
        {0, 20, "истекает срок действия сертификата"},
        {10, 20, "истекает срок действия закрытого ключа и срок действия сертификата"},
        {10, 100, "истекает срок действия закрытого ключа"},
        {40, 100, ""},
        {0, 31, ""},
    };
    for (const Case& c : cases) {
        // Clearing the noted day lets each case run as a new day. Without this, the once-a-day
        // rule would hold back every case after the first.
        settings.set(keys::DatProvCert, "");
        mails.clear();
        // With a 30-day lead, key 10 and cert 20 both fall inside, while key 40 and cert 100 both
        // fall outside. An end 31 days away is not due. keyNotAfter 0 means no key period and is
        // never named as expiring.
        info.keyNotAfter = c.keyDays ? UnixOf(now + std::chrono::days(c.keyDays)) : 0;
        info.notAfter = UnixOf(now + std::chrono::days(c.certDays));
        Warn();
        if (c.phrase.empty()) {
            EXPECT_TRUE(mails.empty()) << c.keyDays << "/" << c.certDays;
        } else {
            ASSERT_EQ(mails.size(), 1u) << c.phrase;
            // Only the first line is compared, cut at the first CRLF.
            EXPECT_EQ(mails[0].body.substr(0, mails[0].body.find("\r\n")),
                      "Обращаем Ваше внимание, что " + c.phrase + ".");
        }
        // Whether or not a mail went, today is noted and saved.
        EXPECT_EQ(SavedDay(), "20270310");
    }
}

// The key ends in 10 days and the certificate in 15, both within the lead, so the first line names
// both. Dates print as DD.MM.YYYY, and the owner is only the subject's CN value.
TEST_F(ExpiryWarning, MailsTheWarningToTheNoticeRecipients) {
    info.keyNotAfter = UnixOf(MakeLocal(2027, 3, 20, 12, 0, 0));
    info.notAfter = UnixOf(MakeLocal(2027, 3, 25, 12, 0, 0));
    Warn();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0].recipients, "noc@example.ru");
    EXPECT_EQ(mails[0].subject, "Внимание! Истекает срок действия Вашего сертификата!");
    EXPECT_EQ(mails[0].body,
              "Обращаем Ваше внимание, что истекает срок действия закрытого ключа и срок "
              "действия сертификата.\r\n"
              "\r\n"
              "Рекомендуем обратиться в удостоверяющий центр для перевыпуска сертификата.\r\n"
              "После окончания срока действия сертификата, возможность скачивания реестров из "
              "Информационной системы взаимодействия Роскомнадзора с операторами связи будет "
              "невозможна.\r\n"
              "\r\n"
              "Сертификат № 01:0A:FF\r\n"
              "Дата окончания действия закрытого ключа: 20.03.2027\r\n"
              "Дата окончания действия сертификата: 25.03.2027\r\n"
              "Владелец сертификата: Тестовый оператор");
    EXPECT_NE(Log().find(" На email noc@example.ru отправлено сообщение об окончании срока "
                         "действия сертификата\r\n"),
              std::string::npos)
        << Log();

    // With keyNotAfter 0, the key date line reads as not given in the certificate instead of
    // showing a date.
    info.keyNotAfter = 0;
    EXPECT_NE(CertExpiryMailBody(info, "x").find(
                  "\r\nДата окончания действия закрытого ключа: не указана в сертификате\r\n"),
              std::string::npos);
}

// A certificate ending in 2111 sits beside a key ending in 10 days. Only the key is named, yet the
// certificate's date is still printed. When both ends lie that far out, or at the last second of
// year 9999, nothing is mailed.
TEST_F(ExpiryWarning, EndsBeyondTheFileTimeYearsAreNotDue) {
    constexpr std::int64_t kJune2111Noon = 4'462'603'200;
    constexpr std::int64_t kLastSecondOf9999 = 253'402'300'799;
    info.keyNotAfter = UnixOf(MakeLocal(2027, 3, 20, 12, 0, 0));
    info.notAfter = kJune2111Noon;
    Warn();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_NE(mails[0].body.find("что истекает срок действия закрытого ключа.\r\n"),
              std::string::npos)
        << mails[0].body;
    EXPECT_NE(mails[0].body.find("\r\nДата окончания действия сертификата: 01.06.2111\r\n"),
              std::string::npos)
        << mails[0].body;

    for (const std::int64_t end : {kJune2111Noon, kLastSecondOf9999}) {
        settings.set(keys::DatProvCert, "");
        mails.clear();
        info.keyNotAfter = end;
        info.notAfter = end;
        Warn();
        EXPECT_TRUE(mails.empty()) << end;
    }
}

// The noted day gates the run, not the hours elapsed. Three hours later on the same day sends
// nothing; one second past midnight sends again and notes the new day.
TEST_F(ExpiryWarning, RunsAtMostOnceACalendarDay) {
    info.notAfter = UnixOf(now + std::chrono::days(5));
    Warn();
    clock.clock().advance(std::chrono::hours(3));
    Warn();
    EXPECT_EQ(mails.size(), 1u);
    clock.clock().set(MakeLocal(2027, 3, 11, 0, 0, 1));
    Warn();
    EXPECT_EQ(mails.size(), 2u);
    EXPECT_EQ(SavedDay(), "20270311");
    // A day noted in the future (clock set back) also holds the warning back.
    settings.set(keys::DatProvCert, "20271231");
    Warn();
    EXPECT_EQ(mails.size(), 2u);
}

// A failed send is logged with the sender's error text but still notes the day. A second run that
// day does not retry, so mails holds only the one failed attempt.
TEST_F(ExpiryWarning, FailedMailIsLoggedWithTheReasonAndWaitsForTomorrow) {
    info.notAfter = UnixOf(now + std::chrono::days(5));
    senderWorks = false;
    Warn();
    EXPECT_NE(Log().find(" На email noc@example.ru НЕ отправлено сообщение об окончании срока "
                         "действия сертификата по причине: сервер недоступен\r\n"),
              std::string::npos)
        << Log();
    EXPECT_EQ(SavedDay(), "20270310");
    Warn();
    EXPECT_EQ(mails.size(), 1u);
}

// A text, a negative value, 36501 and the largest 64-bit value are all refused with
// std::invalid_argument.
TEST_F(ExpiryWarning, LeadTimeThatIsNotANumberOfDaysEndsTheRun) {
    for (const char* lead : {"тридцать", "-1", "36501", "9223372036854775807"}) {
        settings.set(keys::CertTime, lead);
        EXPECT_THROW(Warn(), std::invalid_argument) << lead;
        // The settings are read directly, not through SavedDay: the rejection comes before the day
        // is noted even in memory, and no mail is tried.
        EXPECT_EQ(settings.get(keys::DatProvCert), "");
        EXPECT_TRUE(mails.empty());
    }
}

}  // namespace
}  // namespace vardex
