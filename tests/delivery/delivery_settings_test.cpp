/*
 * Checks how the delivery settings readers turn stored text into typed values. Ports must be plain
 * decimal text between 1 and 65535, TLS is on only for the exact text "1", and passwords are
 * decoded from their stored form. Each case starts from a fresh SettingsStore, so earlier values
 * cannot leak into later ones.
 */
#include "delivery/delivery_settings.h"

#include "settings/settings_keys.h"
#include "settings/stored_password.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

TEST(DeliverySettingsTest, PortFallsBackWhenNotAPortNumber) {
    const std::pair<std::string, long long> cases[] = {
        {"", 25},     {"abc", 25},    {" 587", 25},       {"587x", 25},
        {"587", 587}, {"2121", 2121}, {"65535", 65535},   {"65536", 25},
        {"0", 25},    {"-21", 25},    {"4294967321", 25},
    };
    for (const auto& [text, port] : cases) {
        // A new store per case keeps SMTP and FTP keys from the previous text out of this case.
        SettingsStore settings;
        settings.set(keys::SmtpPort, text);
        settings.set(keys::FtpPort, text);
        EXPECT_EQ(ReadSmtpSettings(settings).port, port) << "'" << text << "'";
        // The table holds the SMTP fallback of 25, so the FTP expectation maps 25 to FTP's own
        // fallback of 21; no row can use a real port 25 for this reason.
        EXPECT_EQ(ReadFtpSettings(settings).port, port == 25 ? 21 : port) << "'" << text << "'";
    }
}

TEST(DeliverySettingsTest, TlsOnlyForExactlyOne) {
    const std::pair<std::string, bool> cases[] = {
        {"1", true}, {"0", false}, {"", false}, {"true", false}, {" 1", false}, {"11", false},
    };
    for (const auto& [text, on] : cases) {
        SettingsStore settings;
        settings.set(keys::SmtpTls, text);
        EXPECT_EQ(ReadSmtpSettings(settings).tls, on) << "'" << text << "'";
    }
}

TEST(DeliverySettingsTest, PasswordsAreDecodedAndABrokenOneIsEmpty) {
    SettingsStore settings;
    settings.set(keys::SmtpPassword, EncodeStoredPassword("почта"));
    settings.set(keys::FtpPassword, EncodeStoredPassword("ftp-secret"));
    EXPECT_EQ(ReadSmtpSettings(settings).password, "почта");
    EXPECT_EQ(ReadFtpSettings(settings).password, "ftp-secret");

    // Raw text that EncodeStoredPassword did not produce must read back as an empty password
    // rather than throw.
    settings.set(keys::SmtpPassword, "почта");
    settings.set(keys::FtpPassword, "ABCDEF");
    EXPECT_EQ(ReadSmtpSettings(settings).password, "");
    EXPECT_EQ(ReadFtpSettings(settings).password, "");
}

}  // namespace
}  // namespace vardex
