/*
 * These tests run "test mail" and "test ftp" in-process through RunCommandLine with captured
 * streams. They run against fake SMTP and FTP servers whose ports are written into settings saved
 * to a temporary program folder. Run clears both streams before each call, so every check sees
 * only that run's output.
 */
#include "cli/cli.h"
#include "common/files.h"
#include "settings/settings_file.h"
#include "settings/settings_keys.h"
#include "settings/stored_password.h"
#include "support/fake_servers.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

namespace vardex {
namespace {

using ::testing::HasSubstr;

class CliTestCommandTest : public ::testing::Test {
protected:
    void Save(SettingsStore& settings) { SaveSettings(settings, home.file("vardex.ini")); }

    int Run(const CommandArgs& args) {
        out.str("");
        err.str("");
        // Standard input is empty, since these commands are run without any input.
        std::istringstream in;
        return RunCommandLine(args, in, out, err);
    }

    test::TempDir home;
    // homeEnv is declared after home so that home.path() exists when it is built.
    test::ScopedEnv homeEnv{"VARDEX_HOME", home.path()};
    test::TempDir serverFolder;
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(CliTestCommandTest, TestMailGoesToTheGivenRecipientsOrToEmail) {
    test::FakeSmtpServer server(serverFolder.path());
    SettingsStore settings;
    settings.set(keys::SmtpHost, "127.0.0.1");
    settings.set(keys::SmtpPort, std::to_string(server.port()));
    settings.set(keys::FromMail, "robot@operator.ru");
    settings.set(keys::Email, "noc@operator.ru");
    Save(settings);

    EXPECT_EQ(Run({"test", "mail", "a@x.ru; b@y.ru"}), 0) << err.str();
    EXPECT_EQ(out.str(), "Письмо отправлено\n");
    EXPECT_EQ(server.piece(1, "envelope_to"), "a@x.ru\nb@y.ru");
    EXPECT_EQ(server.piece(1, "subject"), "Проверка настроек почты");
    EXPECT_THAT(server.piece(1, "body"), HasSubstr("vardex"));

    // With no recipients given, the message goes to the address in the Email setting.
    EXPECT_EQ(Run({"test", "mail"}), 0) << err.str();
    EXPECT_EQ(server.piece(2, "envelope_to"), "noc@operator.ru");
}

TEST_F(CliTestCommandTest, TestMailFailureIsPrintedWithExitOne) {
    SettingsStore settings;
    settings.set(keys::FromMail, "robot@operator.ru");
    Save(settings);
    // With no recipient and no Email setting the command fails naming EMAIL. With a recipient it
    // fails on the missing SMTP host instead.
    EXPECT_EQ(Run({"test", "mail"}), 1);
    EXPECT_THAT(err.str(), HasSubstr("EMAIL"));
    EXPECT_EQ(Run({"test", "mail", "a@x.ru"}), 1);
    EXPECT_THAT(err.str(), HasSubstr("SMTPHost"));
    EXPECT_EQ(out.str(), "");
    // Two recipient words are a usage error (2), so recipients must come as one argument.
    EXPECT_EQ(Run({"test", "mail", "a@x.ru", "b@y.ru"}), 2);
}

TEST_F(CliTestCommandTest, TestFtpUploadsVardexTestTxt) {
    const std::string log = serverFolder.file("ftp.log");
    test::TempDir root;
    test::FakeFtpServer server(root.path(), log, "rkn", "Секрет-7");
    SettingsStore settings;
    settings.set(keys::FtpServer, "127.0.0.1");
    settings.set(keys::FtpPort, std::to_string(server.port()));
    settings.set(keys::FtpUserName, "rkn");
    // The settings hold the password encoded, while the fake server expects the plain text.
    settings.set(keys::FtpPassword, EncodeStoredPassword("Секрет-7"));
    Save(settings);

    EXPECT_EQ(Run({"test", "ftp"}), 0) << err.str();
    EXPECT_EQ(out.str(), "Файл vardex_test.txt отправлен по FTP\n");
    EXPECT_THAT(ReadFileData(root.file("vardex_test.txt")), HasSubstr("vardex"));

    settings.set(keys::FtpDir, "/missing");
    Save(settings);
    // An FTP folder that does not exist makes the server reply 550. That reply shows up on
    // standard error with exit code 1.
    EXPECT_EQ(Run({"test", "ftp"}), 1);
    EXPECT_THAT(err.str(), HasSubstr("550"));
    EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace vardex
