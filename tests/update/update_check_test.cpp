/*
 * Exercises the update code against a fake HTTPS update server whose certificate comes from a test
 * CA. CheckForUpdate asks the server for its latest version and compares it with RunningVersion.
 * DownloadUpdatePackage fetches the package and keeps it only when its SHA-256 matches the
 * published line. MailUpdateNotice builds the notice and hands it to a sender callback. Each
 * startServer call replaces the running server and repoints UPDATEURL at it, so one test can try
 * several server answers in turn. Tests prove that nothing was sent by checking the server's
 * request log.
 */
#include "update/update_check.h"

#include "common/files.h"
#include "common/program_version.h"
#include "delivery/mail_sender.h"
#include "exchange_fixture.h"
#include "settings/settings_keys.h"
#include "support/fake_update_server.h"
#include "update/update_location.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>

namespace vardex {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// The update server over HTTPS with a certificate of the test CA, which CAFILE names.
class UpdateCheck : public test::ExchangeTest {
protected:
    // tls is built inside tlsFolder, which works because tlsFolder is declared first and members
    // initialize in declaration order.
    UpdateCheck() : tls(test::MakeTlsFiles(tlsFolder.path())) {
        // With the test CA as CAFILE, the client can verify the fake server's certificate.
        settings.set(keys::CaFile, tls.caCertificate);
        // Binary bytes, a zero byte among them.
        static constexpr char kBytes[] = "\x1f\x8b package bytes \0 end";
        package = dir.write("package.tar.gz", std::string(kBytes, sizeof kBytes - 1));
    }

    // Every server serves the same package bytes through the appended --package. The counter gives
    // each server its own log, such as update1.log and then update2.log. Assigning to server
    // destroys the previous one.
    test::FakeUpdateServer& startServer(std::vector<std::string> args = {}) {
        args.insert(args.end(), {"--package", package});
        server = std::make_unique<test::FakeUpdateServer>(
            tls, dir.file("update" + std::to_string(++servers) + ".log"), args);
        settings.set(keys::UpdateUrl, server->baseAddress() + "/");
        return *server;
    }

    // The failure's message, or "" when it succeeded.
    std::string checkFailure() {
        try {
            CheckForUpdate(settings);
            return {};
        } catch (const std::exception& e) {
            return e.what();
        }
    }

    test::TempDir tlsFolder;
    test::TlsFiles tls;
    std::string package;
    int servers = 0;
    std::unique_ptr<test::FakeUpdateServer> server;
};

// The query names the Linux package file. A first piece of 32768 still counts as newer. A fifth
// piece is accepted and reported back unchanged.
TEST_F(UpdateCheck, ComparesTheServersVersionWithTheRunningOne) {
    startServer({"--version", "99.0.0.0"});
    UpdateOffer offer = CheckForUpdate(settings);
    EXPECT_TRUE(offer.newer);
    EXPECT_EQ(offer.latestVersion, "99.0.0.0");
    EXPECT_EQ(offer.runningVersion, RunningVersion());
    EXPECT_EQ(server->requests(),
              "/uploads/vardex/last_version.php?file_name=vardex-linux-amd64.tar.gz\n");

    startServer({"--version", RunningVersion()});
    offer = CheckForUpdate(settings);
    EXPECT_FALSE(offer.newer);
    startServer({"--version", "0.0.0.1"});
    EXPECT_FALSE(CheckForUpdate(settings).newer);
    startServer({"--version", "32768.0.0.0"});
    EXPECT_TRUE(CheckForUpdate(settings).newer);
    // A fifth piece is the server's own business.
    startServer({"--version", "99.0.0.0.1"});
    offer = CheckForUpdate(settings);
    EXPECT_TRUE(offer.newer);
    EXPECT_EQ(offer.latestVersion, "99.0.0.0.1");
}

// A NOT_FOUND answer becomes the message itself. Any other bad answer gets the invalid-version
// message with the answer quoted. A trailing newline shows as '?' there. Three pieces, a piece of
// 65536 and an empty answer are all refused.
TEST_F(UpdateCheck, AnswersThatAreNoVersionFailTheQuery) {
    const struct {
        const char* answer;
        const char* message;
    } cases[] = {
        {"NOT_FOUND", "NOT_FOUND"},
        {"1.7", "Неверный номер версии: \"1.7\""},
        {"1.6.0.3\n", "Неверный номер версии: \"1.6.0.3?\""},
        {"0.65536.0.0", "Неверный номер версии: \"0.65536.0.0\""},
        {"", "Неверный номер версии: \"\""},
    };
    for (const auto& c : cases) {
        startServer({"--version", c.answer});
        EXPECT_EQ(checkFailure(), c.message) << '"' << c.answer << '"';
    }
}

// An empty CAFILE fails verification with a certificate error. A plain http address is refused by
// message. A blank address raises UpdateNotConfigured, a separate type from the other failures.
TEST_F(UpdateCheck, OnlyAVerifiedHttpsServerIsAsked) {
    startServer();
    settings.set(keys::CaFile, "");
    EXPECT_THAT(checkFailure(), HasSubstr("certificate"));

    settings.set(keys::CaFile, tls.caCertificate);
    settings.set(keys::UpdateUrl, "http://127.0.0.1:" + std::to_string(server->port()));
    EXPECT_THAT(checkFailure(), StartsWith("Адрес сервера обновлений (UPDATEURL) должен "
                                           "начинаться с https://"));
    settings.set(keys::UpdateUrl, "  ");
    EXPECT_THROW(CheckForUpdate(settings), UpdateNotConfigured);
    // Neither the refused address nor the empty one was asked.
    EXPECT_EQ(server->requests(), "");
}

// Port 1 on the proxy host has no proxy, so the check fails. The empty request log shows it did
// not retry without the proxy.
TEST_F(UpdateCheck, AProxiedQueryIsNeverRepeatedDirectly) {
    startServer();
    settings.set(keys::ProxyServer, "127.0.0.1");
    settings.set(keys::ProxyPort, "1");
    EXPECT_NE(checkFailure(), "");
    EXPECT_EQ(server->requests(), "");

    // Through a working proxy, the request reaches the server by a CONNECT tunnel to its address.
    test::FakeProxyServer proxy(dir.file("proxy.log"));
    settings.set(keys::ProxyPort, std::to_string(proxy.port()));
    EXPECT_EQ(checkFailure(), "");
    EXPECT_THAT(proxy.log(), HasSubstr("CONNECT 127.0.0.1:" + std::to_string(server->port())));
}

// The package lands as the package name inside the given folder. Each download URL carries x= with
// 32 upper-case hex digits.
TEST_F(UpdateCheck, TheDownloadIsKeptOnlyWhenItsDigestMatchesThePublishedOne) {
    startServer();
    const std::string folder = dir.file("updates/new");
    const std::string path = DownloadUpdatePackage(settings, folder);
    EXPECT_EQ(path, folder + "/vardex-linux-amd64.tar.gz");
    EXPECT_EQ(ReadFileData(path), ReadFileData(package));
    // A fresh token defeats caches between the server and us.
    EXPECT_TRUE(std::regex_search(server->requests(),
                                  std::regex("/uploads/vardex/vardex-linux-amd64\\.tar\\.gz"
                                             "\\?x=[0-9A-F]{32}\n")))
        << server->requests();

    const std::string before = ReadFileData(path);
    // The server now publishes sixty-four 'A's, a well-formed digest that cannot match the
    // package.
    startServer({"--digest", std::string(64, 'A') + "  vardex-linux-amd64.tar.gz\n"});
    try {
        DownloadUpdatePackage(settings, folder);
        ADD_FAILURE() << "a package with the wrong digest was kept";
    } catch (const std::runtime_error& e) {
        EXPECT_THAT(e.what(), StartsWith("Контрольная сумма загруженного файла не совпадает "
                                         "с опубликованной"));
    }
    // The earlier package stays as it was, and no half-written file is left behind.
    EXPECT_EQ(ReadFileData(path), before);
    // Only the earlier package is in the folder, so the rejected download left no temporary file
    // behind.
    EXPECT_EQ(test::NamesInFolder(folder), std::vector<std::string>{"vardex-linux-amd64.tar.gz"});

    // An unreadable published line fails before any package request is made, as the missing "?x="
    // shows.
    startServer({"--digest", "not a digest"});
    EXPECT_THROW(DownloadUpdatePackage(settings, dir.file("other")), std::runtime_error);
    EXPECT_EQ(server->requests().find("?x="), std::string::npos);
}

TEST_F(UpdateCheck, TheNoticeNamesBothVersionsAndTheSupport) {
    // The fields are latest version, running version, then newer, matching the body's two version
    // lines.
    const UpdateOffer offer{"1.6.0.10", "1.6.0.9", true};
    // The callback sends through the fixture's SMTP server and reports failure through its error
    // argument.
    MailUpdateNotice(settings, offer,
                     [this](const std::string& to, const std::string& subject,
                            const std::string& body, std::string& error) {
                         return SendMailMessage(settings, to, subject, body, {}, error);
                     });
    ASSERT_EQ(mailCount(), 1);
    EXPECT_EQ(smtp.piece(1, "subject"),
              "Новая версия ПП \"ОВАК - Обмен данными по запрещенным сайтам\"!");
    const std::string body = smtp.piece(1, "body");
    EXPECT_THAT(body, StartsWith("Доступна новая версия ПП \"ОВАК - Обмен данными по "
                                 "запрещенным сайтам\"!\r\n"
                                 "Версия программы: 1.6.0.10\r\n"
                                 "Ваша версия: 1.6.0.9\r\n"
                                 "\r\n"
                                 "===============\r\n"));
    EXPECT_THAT(body, HasSubstr("vardex update-check --download"));
    EXPECT_EQ(body.find("Vardex.exe"), std::string::npos);
    const std::string end =
        "по номеру: +7 (000) 000-00-00 или на электронную почту "
        "support@vardex.example";
    // The body must end with the support contact line.
    EXPECT_EQ(body.substr(body.size() - end.size()), end);
    // The log records which operator address was told.
    EXPECT_TRUE(logged(
        "На email noc@operator.ru отправлено сообщение о необходимости провести обновление"));
}

}  // namespace
}  // namespace vardex
