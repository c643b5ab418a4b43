/*
 * Runs the certificate expiry warning end to end, through the settings-driven mail sender, against
 * a local fake SMTP server. It checks the subject, the envelope recipient, and that the body names
 * the serial.
 */
#include "controller/settings_mail.h"

#include "common/date_time.h"
#include "log/work_log.h"
#include "settings/settings_keys.h"
#include "support/fake_servers.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>

namespace vardex {
namespace {

TEST(SettingsMail, ExpiryWarningReachesTheMailServer) {
    test::TempDir home;
    test::TempDir serverFolder;
    test::FakeSmtpServer server(serverFolder.path());
    // The certificate ends 10 days from now, inside the 30-day lead set in CertTime, so exactly
    // one mail is due.
    const LocalTime now = MakeLocal(2027, 3, 10, 9, 30, 0);
    test::ScopedClock clock(now);
    // The work log goes into the temp home for this run.
    SetWorkLogPath(home.file("vardex.log"));

    SettingsStore settings;
    settings.set(keys::SmtpHost, "127.0.0.1");
    settings.set(keys::SmtpPort, std::to_string(server.port()));
    settings.set(keys::FromMail, "vardex@operator.ru");
    settings.set(keys::Email, "noc@operator.ru");
    settings.set(keys::CertTime, "30");
    CertInfoRecord info;
    info.serial = "01:0A:FF";
    info.subject = "CN=Оператор,O=ООО Ромашка";
    info.notAfter = std::chrono::duration_cast<std::chrono::seconds>(
                        ToSystem(now + std::chrono::days(10)).time_since_epoch())
                        .count();

    WarnCertExpiry(settings, info, MailThroughSettings(settings), home.file("vardex.ini"));
    // The log path is reset before any ASSERT can return early, so a failure cannot leave it
    // pointing into a removed folder.
    SetWorkLogPath("vardex.log");

    ASSERT_TRUE(server.hasMessage(1));
    EXPECT_EQ(server.piece(1, "subject"), kCertExpirySubject);
    EXPECT_EQ(server.piece(1, "envelope_to"), "noc@operator.ru");
    EXPECT_NE(server.piece(1, "body").find("01:0A:FF"), std::string::npos)
        << server.piece(1, "body");
}

}  // namespace
}  // namespace vardex
