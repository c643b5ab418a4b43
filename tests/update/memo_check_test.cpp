/*
 * Tests the memo-version check against a fake registry service reached over HTTPS with a test
 * certificate authority. AskMemoVersion makes one getLastDumpDateEx request and throws
 * ServiceError when it fails. QueryMemoVersion tries up to kMemoQueryAttempts times, returns an
 * empty string if every attempt fails, logs one error and mails it unless MailErr is "0".
 * IsNewerMemo compares versions byte by byte, and MailMemoNotice mails the update notice and logs
 * the outcome. StoreAcceptedMemoVersion writes the accepted version to the settings file and the
 * given store.
 */
#include "update/memo_check.h"

#include "common/files.h"
#include "delivery/mail_sender.h"
#include "exchange/service_error.h"
#include "exchange_fixture.h"
#include "settings/settings_keys.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace vardex {
namespace {

using ::testing::HasSubstr;

// The service speaks HTTPS with a certificate of the test CA; the memo goes to it.
class MemoCheck : public test::ExchangeTest {
protected:
    // tlsFolder is declared before tls, so the folder exists when the constructor writes the TLS
    // files into it.
    MemoCheck() : tls(test::MakeTlsFiles(tlsFolder.path())) {}

    // Starts the fake service with the TLS files, points VARDEX_SERVICE_HTTPS_HOST at it and
    // trusts the test CA through CaFile. Calling it again replaces the earlier host setting,
    // because emplace destroys the old ScopedEnv first.
    void startSecureService(std::vector<std::string> args) {
        startService(args, &tls);
        secureHost.emplace("VARDEX_SERVICE_HTTPS_HOST", service->hostPort());
        settings.set(keys::CaFile, tls.caCertificate);
    }

    // Sends through SendMailMessage with the fixture's settings, so tests can read the mail back
    // through mailCount and smtp.
    SendMailFunction mail() {
        return [this](const std::string& to, const std::string& subject, const std::string& body,
                      std::string& error) {
            return SendMailMessage(settings, to, subject, body, {}, error);
        };
    }

    test::TempDir tlsFolder;
    test::TlsFiles tls;
    std::optional<test::ScopedEnv> secureHost;
};

TEST_F(MemoCheck, AsksTheServiceOverHttpsAndTrustsOnlyAVerifiedServer) {
    startSecureService({"--doc-version", "4.13"});
    EXPECT_EQ(AskMemoVersion(settings, http), "4.13");
    EXPECT_EQ(service->piece(1, "operation"), "getLastDumpDateEx");

    // Without the test CA the server is a stranger: every attempt fails, nothing is read.
    settings.set(keys::CaFile, "");
    ServiceHttpClient fresh;
    EXPECT_THROW(AskMemoVersion(settings, fresh), ServiceError);
    EXPECT_EQ(service->requestCount(), 1);
}

TEST_F(MemoCheck, FiveFailedAttemptsAreLoggedAndMailedUnlessMailerrIsOff) {
    // The test runs once with MailErr "1" and once with "0". Each round restarts the service, so
    // requestCount counts only that round.
    for (const char* mailErr : {"1", "0"}) {
        SCOPED_TRACE(mailErr);
        settings.set(keys::MailErr, mailErr);
        startSecureService({"--fail", "getLastDumpDateEx:fault500"});
        const int mailsBefore = mailCount();
        EXPECT_EQ(QueryMemoVersion(settings, http, mail()), "");
        EXPECT_EQ(service->requestCount(), kMemoQueryAttempts);

        const auto errors = loggedStartingWith("Ошибка при запросе версии памятки");
        ASSERT_FALSE(errors.empty());
        // No blank after the colon.
        EXPECT_EQ(errors.back(),
                  "Ошибка при запросе версии памятки оператору связи с сервера "
                  "Роскомнадзора:HTTP/1.1 500 Internal Server Error");
        // With "0" the error is still logged, but no mail is sent.
        if (std::string(mailErr) == "0") {
            EXPECT_EQ(mailCount(), mailsBefore);
            continue;
        }
        ASSERT_EQ(mailCount(), mailsBefore + 1);
        EXPECT_EQ(smtp.piece(1, "subject"), "Ошибка при запросе версии памятки оператору связи");
        EXPECT_EQ(smtp.piece(1, "body"),
                  "Ошибка при запросе версии памятки оператору связи 2027.01.15 12:00:00. "
                  "HTTP/1.1 500 Internal Server Error");
        EXPECT_TRUE(logged("На email noc@operator.ru отправлено сообщение об ошибке"));
    }
}

TEST_F(MemoCheck, AnAnswerWithoutTheVersionIsAFailure) {
    // The first four answers lack the version. The fifth is still within the attempt limit, so
    // "4.12" comes back and no error is logged.
    startSecureService({"--fail", "getLastDumpDateEx:malformed:4"});
    // Four broken answers, then the fifth attempt reads the version.
    EXPECT_EQ(QueryMemoVersion(settings, http, mail()), "4.12");
    EXPECT_EQ(service->requestCount(), 5);
    EXPECT_TRUE(loggedStartingWith("Ошибка").empty());
}

TEST_F(MemoCheck, ARedirectIsFollowedOnlyToAnotherHttpsAddress) {
    settings.set(keys::MailErr, "0");
    // Over plain HTTP anybody could answer: this server's version must never be taken.
    test::FakeRegistryService plain(dir.file("plain"), {"--doc-version", "6.66"});
    startSecureService({"--redirect", "307", "--redirect-to",
                        "http://" + plain.hostPort() + "/services/OperatorRequest/"});
    EXPECT_EQ(QueryMemoVersion(settings, http, mail()), "");
    EXPECT_EQ(service->requestCount(), kMemoQueryAttempts);
    EXPECT_EQ(plain.requestCount(), 0);
    EXPECT_EQ(loggedStartingWith("Ошибка при запросе версии памятки").size(), 1u);

    // Moved to another https address, the service is still asked.
    startSecureService({"--redirect", "307", "--doc-version", "4.13"});
    EXPECT_EQ(QueryMemoVersion(settings, http, mail()), "4.13");
}

TEST_F(MemoCheck, AVersionLongerThanSixtyFourCharactersIsABadAnswer) {
    settings.set(keys::MailErr, "0");
    // A version of exactly kMemoVersionLimit characters is accepted. One more character makes
    // every answer bad, and the logged error gives the limit as 64.
    startSecureService({"--doc-version", std::string(kMemoVersionLimit, '4')});
    EXPECT_EQ(AskMemoVersion(settings, http), std::string(kMemoVersionLimit, '4'));

    startSecureService({"--doc-version", std::string(kMemoVersionLimit + 1, '4')});
    EXPECT_EQ(QueryMemoVersion(settings, http, mail()), "");
    EXPECT_EQ(service->requestCount(), kMemoQueryAttempts);
    const auto errors = loggedStartingWith("Ошибка при запросе версии памятки");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr("не может быть длиннее 64 символов"));
}

TEST(MemoVersion, IsNewerOnlyWhenItSortsAfterTheAcceptedOneByteByByte) {
    const struct {
        const char* service;
        const char* accepted;
        bool newer;
    } cases[] = {
        {"1.0", "", true},
        {"4.13", "4.12", true},
        {"10", "9", false},
        {"4.12", "4.12", false},
        {"", "", false},
        {"", "4.12", false},
        {"4.12a", "4.12", true},
        {"4.1", "4.12", false},
        // Bytes are unsigned: a Cyrillic letter sorts after every ASCII one.
        {"\xD0\xB0", "z", true},
    };
    // Plain byte order: "10" is not newer than "9" because '1' sorts before '9'. "4.1" is a prefix
    // of "4.12", so it is older, and "4.12a" extends "4.12", so it is newer. An empty service
    // version is never newer.
    for (const auto& c : cases) {
        EXPECT_EQ(IsNewerMemo(c.service, c.accepted), c.newer)
            << '"' << c.service << "\" against \"" << c.accepted << '"';
    }
}

TEST_F(MemoCheck, TheNoticeNamesBothVersionsAndTheDocument) {
    // The notice is sent even with MailErr "0". Its CRLF lines name the previous version from
    // JottingCurrVersion and the new one.
    settings.set(keys::MailErr, "0");  // the notice goes out all the same
    settings.set(keys::JottingCurrVersion, "4.11");
    MailMemoNotice(settings, "4.12", mail());
    ASSERT_EQ(mailCount(), 1);
    EXPECT_EQ(smtp.piece(1, "envelope_to"), "noc@operator.ru");
    EXPECT_EQ(smtp.piece(1, "subject"), "Обновление памятки оператору связи!");
    EXPECT_EQ(smtp.piece(1, "body"),
              "Обновление памятки оператору связи!\r\n"
              "\r\n"
              "Предыдущая версия памятки оператору связи: 4.11\r\n"
              "Текущая версия памятки оператору связи: 4.12\r\n"
              "\r\n"
              "Ознакомиться с текущей версией можно по ссылке:\r\n"
              "http://vigruzki.rkn.gov.ru/docs/description_for_operators_actual.pdf");
    EXPECT_TRUE(logged(
        "На email noc@operator.ru отправлено сообщение об обновлении памятки оператору связи"));

    // The refusing sender sets the error text, and MailMemoNotice logs that reason instead of
    // failing.
    const SendMailFunction refused = [](const std::string&, const std::string&, const std::string&,
                                        std::string& error) {
        error = "сервер недоступен";
        return false;
    };
    MailMemoNotice(settings, "4.12", refused);
    EXPECT_TRUE(
        logged("На email noc@operator.ru НЕ отправлено сообщение об обновлении памятки "
               "оператору связи по причине: сервер недоступен"));
}

TEST_F(MemoCheck, TheDocumentAddressNamesTheRealHostWhereverTheProgramConnects) {
    // The document address stays the same even when VARDEX_SERVICE_HOST points to another server.
    test::ScopedEnv elsewhere("VARDEX_SERVICE_HOST", "127.0.0.1:9");
    EXPECT_EQ(MemoDocumentAddress(),
              "http://vigruzki.rkn.gov.ru/docs/description_for_operators_actual.pdf");
}

TEST_F(MemoCheck, AcceptingKeepsTheOtherLinesOfTheFile) {
    // Existing lines stay in their order, REQUERYCNT and COUNTP get their defaults, and the stale
    // store also ends up holding "4.12".
    const std::string ini = dir.write("vardex.ini", "EMAIL=a@b.ru\r\nJOTTINGCHECK=1\r\n");
    SettingsStore stale;
    StoreAcceptedMemoVersion(stale, "4.12", ini);
    // The file's lines stay; the load and save defaults come as every save fills them.
    EXPECT_EQ(ReadFileData(ini),
              "EMAIL=a@b.ru\r\nJOTTINGCHECK=1\r\nREQUERYCNT=5\r\nJOTTINGCURRVERSION=4.12\r\n"
              "COUNTP=5\r\n");
    EXPECT_EQ(stale.get(keys::JottingCurrVersion), "4.12");
}

}  // namespace
}  // namespace vardex
