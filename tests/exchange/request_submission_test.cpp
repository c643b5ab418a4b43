/*
 * Tests SubmitRequest against the fake registry service: it signs and posts the request and
 * returns the code, or empty text on any failure. Every failed attempt is logged. Only attempt
 * kLastSubmitAttempt sends mail: a plain notice, then a second mail carrying the request and its
 * signature, which are also saved in the report folder. A refusal by the service is logged without
 * mail. ReportFilesFolder must be a real folder with owner-only permissions.
 */
#include "exchange/request_submission.h"

#include "common/cp1251.h"
#include "common/files.h"
#include "crypto/crypt_error.h"
#include "exchange_fixture.h"
#include "settings/settings_keys.h"

#include <filesystem>

namespace vardex {
namespace {

using test::ExchangeTest;
using test::TestCerts;

class RequestSubmission : public ExchangeTest {
protected:
    // Report files lie directly in the folder ReportFilesFolder returns.
    std::string reportFile(const std::string& name) const {
        return ReportFilesFolder() + "/" + name;
    }
};

TEST_F(RequestSubmission, SendsASignedRequestAndReturnsTheCode) {
    startService({"--code", "a1b2c3d4"});
    EXPECT_EQ(SubmitRequest(context, 1), "a1b2c3d4");

    EXPECT_EQ(service->piece(1, "operation"), "sendRequest");
    EXPECT_EQ(service->piece(1, "ok"), "1") << service->piece(1, "error");
    // The service checks the detached signature over the document with OpenSSL and records the
    // outcome.
    EXPECT_EQ(service->piece(1, "signature_verified"), "1") << service->piece(1, "openssl_output");
    EXPECT_EQ(service->piece(1, "operator_name"), identity.operatorName);
    EXPECT_EQ(service->piece(1, "inn"), identity.operatorInn);
    EXPECT_EQ(service->piece(1, "ogrn"), identity.operatorOgrn);
    EXPECT_EQ(service->piece(1, "email"), identity.operatorEmail);
    // The request time is the fixed clock moment in ISO form, without offset.
    EXPECT_EQ(service->piece(1, "request_time"), "2027-01-15T12:00:00");

    const std::vector<std::string> expected = {"Запрос подписан", "Запрос отправлен",
                                               "Получен идентификатор запроса (a1b2c3d4)"};
    // A success writes exactly these three lines.
    EXPECT_EQ(logLines(), expected);
    EXPECT_EQ(mailCount(), 0);
}

TEST_F(RequestSubmission, AResultOtherThanLowerCaseTrueIsARefusalWithoutMail) {
    for (const std::string result : {"TRUE", "True", "false"}) {
        startService({"--send-result", result, "--send-comment", "Неверный формат запроса"});
        // Only lower-case "true" counts as success, and a refusal mails nothing even on the last
        // attempt.
        EXPECT_EQ(SubmitRequest(context, kLastSubmitAttempt), "") << result;
    }
    // The prefix and the service's comment are joined without a blank.
    EXPECT_EQ(loggedStartingWith("Код не получен:Неверный формат запроса").size(), 3u);
    EXPECT_EQ(mailCount(), 0);
    EXPECT_TRUE(loggedStartingWith("Ошибка при отправке запроса").empty());
}

TEST_F(RequestSubmission, OnlyTheLastAttemptReportsAFailureByMail) {
    startService({"--fail", "sendRequest:fault500"});
    // Four lines over attempts 1 to kLastSubmitAttempt − 1 means the last attempt is the fifth.
    for (int attempt = 1; attempt < kLastSubmitAttempt; ++attempt) {
        EXPECT_EQ(SubmitRequest(context, attempt), "");
    }
    EXPECT_EQ(mailCount(), 0);
    // Earlier attempts save no report files either.
    EXPECT_FALSE(std::filesystem::exists(reportFile("vardex_request_file.txt")));
    EXPECT_EQ(loggedStartingWith("Ошибка при отправке запроса: ").size(), 4u);

    EXPECT_EQ(SubmitRequest(context, kLastSubmitAttempt), "");
    // The last attempt sends two mails numbered in their subjects, the first without attachments.
    ASSERT_EQ(mailCount(), 2);
    EXPECT_EQ(smtp.piece(1, "subject"), "Ошибка при отправке запроса. Письмо 1");
    EXPECT_EQ(smtp.piece(1, "attachment_names"), "");
    EXPECT_EQ(smtp.piece(2, "subject"), "Ошибка при отправке запроса. Письмо 2");
    EXPECT_EQ(smtp.piece(2, "attachment_names"),
              "vardex_request_file.txt\nvardex_signature_file.txt");

    // The message is whatever the last error line carries after its prefix.
    const std::string message = loggedStartingWith("Ошибка при отправке запроса: ")
                                    .back()
                                    .substr(std::string("Ошибка при отправке запроса: ").size());
    const std::string body = smtp.piece(2, "body");
    // The second body opens with a banner, then gives the error with the clock moment and the
    // logged message ending in a period, followed by instructions.
    EXPECT_TRUE(
        body.starts_with("------------------\r\nЭто второе письмо с уведомлением об "
                         "ошибке и вложениями.\r\n------------------\r\n\r\n"
                         "Ошибка при отправке запроса 2027.01.15 12:00:00. " +
                         message + ".\r\n\r\n"))
        << body;
    EXPECT_NE(body.find("перейдя на страницу http://vigruzki.rkn.gov.ru/tooperators_form/."),
              std::string::npos);
    EXPECT_TRUE(
        body.ends_with("\"Сохранить файл запроса и электронной подписи\" в правом "
                       "верхнем углу."));

    // The attachments are the request as signed and its DER signature.
    const std::string document = smtp.piece(2, "attachments/0");
    EXPECT_NE(Cp1251ToUtf8(document).find("<operatorName>"), std::string::npos);
    // The first attachment is, byte for byte, the saved request file.
    EXPECT_EQ(ReadFileData(reportFile("vardex_request_file.txt")), document);
    const std::string signature = smtp.piece(2, "attachments/1");
    ASSERT_FALSE(signature.empty());
    bool verified = false;
    // The saved pair verifies, so the second attachment signs exactly that document.
    test::OpenSslVerifyDetached(reportFile("vardex_request_file.txt"),
                                reportFile("vardex_signature_file.txt"), verified);
    EXPECT_TRUE(verified);
    EXPECT_TRUE(logged("На email noc@operator.ru отправлено сообщение об ошибке"));
}

TEST_F(RequestSubmission, NoMailAtAllWhenErrorMailsAreOff) {
    settings.set(keys::MailErr, "0");
    startService({"--fail", "sendRequest:fault500"});
    EXPECT_EQ(SubmitRequest(context, kLastSubmitAttempt), "");
    EXPECT_EQ(mailCount(), 0);
    EXPECT_TRUE(loggedStartingWith("На email").empty());
}

TEST_F(RequestSubmission, AMissingKeyInTheServiceGetsTheHintAndOneMail) {
    const struct {
        std::string startType;
        int mails;
        std::string hint;
    } cases[] = {
        {"2", 1,
         ". Одной из возможных причин может быть отсутствие сертификата в хранилище компьютера."},
        {"1", 2, ""},
    };
    // The store holds the certificate without its key, as after importing the certificate
    // file alone.
    for (const auto& file : std::filesystem::directory_iterator(stores.userStore())) {
        if (file.path().string().ends_with(".key")) {
            std::filesystem::remove(file.path());
        }
    }
    // The identity is read again once the keys are gone.
    ReadOperatorIdentity(settings, RunMode::Application, identity);
    startService();
    int mailsBefore = 0;
    for (const auto& c : cases) {
        // StartType "2" appends the hint about the computer's store and sends one mail with a
        // plain subject and no saved files; StartType "1" gives no hint and the usual two mails.
        settings.set(keys::StartType, c.startType);
        EXPECT_EQ(SubmitRequest(context, kLastSubmitAttempt), "");
        const std::string line = loggedStartingWith("Ошибка при отправке запроса: ").back();
        EXPECT_TRUE(
            line.ends_with("Не найден закрытый ключ сертификата в хранилище сертификатов" + c.hint))
            << line;
        ASSERT_EQ(mailCount(), mailsBefore + c.mails) << c.startType;
        if (c.mails == 1) {
            EXPECT_EQ(smtp.piece(mailsBefore + 1, "subject"), "Ошибка при отправке запроса.");
            EXPECT_TRUE(smtp.piece(mailsBefore + 1, "body").ends_with(c.hint));
            EXPECT_FALSE(std::filesystem::exists(reportFile("vardex_request_file.txt")));
        } else {
            // Nothing was signed: the signature file goes out empty.
            EXPECT_EQ(smtp.piece(mailsBefore + 2, "attachments/1"), "");
        }
        // The server keeps numbering across cases, so the count carries into the next case.
        mailsBefore = mailCount();
    }
    // Neither case posts anything: the missing key stops the submission first.
    EXPECT_EQ(service->requestCount(), 0);
}

TEST_F(RequestSubmission, AnExpiredCertificateIsReportedWithoutPosting) {
    useCertificate(TestCerts().expired);
    startService();
    EXPECT_EQ(SubmitRequest(context, kLastSubmitAttempt), "");
    EXPECT_TRUE(logged("Ошибка при отправке запроса: Истек срок действия сертификата !"));
    // Nothing is posted, yet both mails go out, the signature attachment empty.
    EXPECT_EQ(service->requestCount(), 0);
    ASSERT_EQ(mailCount(), 2);
    EXPECT_EQ(smtp.piece(2, "attachments/1"), "");
}

TEST_F(RequestSubmission, AResetConnectionIsClosedAndTheNextAttemptGetsThrough) {
    // The first attempt's connection is reset; the second attempt gets through with the code.
    startService({"--fail", "sendRequest:reset:1", "--code", "after-reset"});
    EXPECT_EQ(SubmitRequest(context, 1), "");
    EXPECT_EQ(loggedStartingWith("Ошибка при отправке запроса: ").size(), 1u);
    EXPECT_EQ(SubmitRequest(context, 2), "after-reset");
}

TEST_F(RequestSubmission, ReportFolderBelongsToTheUserAlone) {
    const std::string folder = ReportFilesFolder();
    // The folder is created with exactly owner read, write and execute, nothing for group or
    // others.
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    std::filesystem::permissions(folder, std::filesystem::perms::others_write,
                                 std::filesystem::perm_options::add);
    // Once others may write into it, the folder is refused with FileError instead of being used.
    EXPECT_THROW(ReportFilesFolder(), FileError);
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory_symlink(dir.path(), folder);
    // A symlink in the folder's place is refused as well, though it points at a folder the user
    // owns.
    EXPECT_THROW(ReportFilesFolder(), FileError);
}

}  // namespace
}  // namespace vardex
