#include "delivery/mail_sender.h"

#include "common/product.h"
#include "settings/settings_keys.h"
#include "settings/stored_password.h"
#include "support/fake_servers.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>

namespace vardex {
namespace {

using test::FakeSmtpServer;
using test::SmtpServerOptions;
using test::TempDir;

// 7 is odd and so coprime with 256. The first 256 bytes therefore hold each byte value once,
// including NUL, CR and LF.
std::string AllByteValues(size_t size) {
    std::string bytes;
    for (size_t i = 0; i < size; ++i) {
        bytes += char(i * 7 % 256);
    }
    return bytes;
}

class MailSenderTest : public ::testing::Test {
protected:
    // Only the host, port and sender are set here. Every other key keeps its default.
    SettingsStore SettingsFor(int port) {
        SettingsStore settings;
        settings.set(keys::SmtpHost, "127.0.0.1");
        settings.set(keys::SmtpPort, std::to_string(port));
        settings.set(keys::FromMail, "robot@operator.ru");
        return settings;
    }

    TempDir dir;
};

TEST_F(MailSenderTest, RussianTextsAndAttachmentsArriveIntact) {
    FakeSmtpServer server(dir.path());
    const std::string archive = dir.write("R_20240101120000.zip", AllByteValues(10000));
    // The Cyrillic letters, spaces and № check that the file name survives header encoding.
    const std::string request = dir.write("Запрос оператора №1.xml", "<?xml?>\r\n<запрос/>");
    const std::string empty = dir.write("пусто.txt", "");
    const std::string subject = "Реестр Роскомнадзора: выгрузка от 01.01.2024, \"срочно\"";
    // The body mixes a bare LF with a CR LF. The server must receive both as CR LF.
    const std::string body = "Реестр получен.\nВо вложении архив.\r\n";

    std::string error;
    // The two addresses, separated by "; ", must become two envelope recipients.
    ASSERT_TRUE(SendMailMessage(SettingsFor(server.port()), "noc@operator.ru; admin@operator.ru",
                                subject, body, {archive, request, empty}, error))
        << error;
    EXPECT_EQ(error, "");

    ASSERT_TRUE(server.hasMessage(1));
    EXPECT_EQ(server.piece(1, "defects"), "");
    EXPECT_EQ(server.piece(1, "subject"), subject);
    EXPECT_EQ(server.piece(1, "body"), "Реестр получен.\r\nВо вложении архив.\r\n");
    EXPECT_EQ(server.piece(1, "body_type"), "text/plain; charset=utf-8");
    // The From display name comes from kProductTitle, not from the settings.
    EXPECT_EQ(server.piece(1, "from_name"), kProductTitle);
    EXPECT_EQ(server.piece(1, "from_address"), "robot@operator.ru");
    EXPECT_EQ(server.piece(1, "envelope_from"), "robot@operator.ru");
    EXPECT_EQ(server.piece(1, "envelope_to"), "noc@operator.ru\nadmin@operator.ru");
    EXPECT_EQ(server.piece(1, "to"), "noc@operator.ru, admin@operator.ru");
    EXPECT_NE(server.piece(1, "date"), "");
    EXPECT_NE(server.piece(1, "message_id"), "");
    EXPECT_EQ(server.piece(1, "attachment_names"),
              "R_20240101120000.zip\nЗапрос оператора №1.xml\nпусто.txt");
    EXPECT_EQ(server.piece(1, "attachments/0"), AllByteValues(10000));
    EXPECT_EQ(server.piece(1, "attachments/1"), "<?xml?>\r\n<запрос/>");
    EXPECT_EQ(server.piece(1, "attachments/2"), "");
}

TEST_F(MailSenderTest, EveryRecipientOfTheListGetsTheMessage) {
    FakeSmtpServer server(dir.path());
    // Spaces around the addresses and an empty last item are dropped. A single address needs no
    // separator.
    const std::pair<std::string, std::string> cases[] = {
        {"a@x.ru;b@y.ru", "a@x.ru\nb@y.ru"},
        {" a@x.ru ; b@y.ru; ", "a@x.ru\nb@y.ru"},
        {"a@x.ru", "a@x.ru"},
    };
    int n = 0;
    for (const auto& [list, expected] : cases) {
        // The error is pre-filled to show that a successful send leaves the caller's text as it
        // is.
        std::string error = "текст вызывающего";
        EXPECT_TRUE(SendMailMessage(SettingsFor(server.port()), list, "Тест", "Текст", {}, error))
            << list << ": " << error;
        EXPECT_EQ(error, "текст вызывающего");
        // Each pass sends one more message to the same server, and messages are numbered in
        // arrival order.
        EXPECT_EQ(server.piece(++n, "envelope_to"), expected) << list;
        EXPECT_EQ(server.piece(n, "body"), "Текст") << list;
        EXPECT_EQ(server.piece(n, "attachment_names"), "") << list;
    }
}

TEST_F(MailSenderTest, ControlCharactersNeverMakeAHeader) {
    FakeSmtpServer server(dir.path());
    std::string error;
    // The CR LF would start a Bcc header. Each of CR and LF becomes a space, which gives the two
    // spaces expected below.
    ASSERT_TRUE(SendMailMessage(SettingsFor(server.port()), "noc@operator.ru",
                                "Ошибка\r\nBcc: spy@evil.example", "Текст", {}, error))
        << error;
    EXPECT_EQ(server.piece(1, "subject"), "Ошибка  Bcc: spy@evil.example");
    EXPECT_EQ(server.piece(1, "envelope_to"), "noc@operator.ru");
    EXPECT_EQ(server.piece(1, "raw.eml").find("\nBcc:"), std::string::npos);

    // A recipient that would smuggle in another SMTP command is refused outright.
    EXPECT_FALSE(SendMailMessage(SettingsFor(server.port()),
                                 "noc@operator.ru\r\nRCPT TO:<spy@evil.example>", "Тест", "Текст",
                                 {}, error));
    EXPECT_NE(error.find("Неверный адрес получателя"), std::string::npos) << error;
    // The reason stays on one line, so the injected line break is not carried into it.
    EXPECT_EQ(error.find('\n'), std::string::npos);
    // The refused recipient stops the send before anything reaches the server.
    EXPECT_FALSE(server.hasMessage(2));
}

TEST_F(MailSenderTest, FailuresLeaveFalseAndAReasonWithoutTouchingTheServer) {
    FakeSmtpServer server(dir.path());
    struct Case {
        std::string setting;
        std::string value;
        std::string recipients;
        std::vector<std::string> attachments;
        std::string expected;
    };
    const Case cases[] = {
        {"SMTPHost", "", "a@x.ru", {}, "Не указан сервер SMTP"},
        {"FROMMAIL", "", "a@x.ru", {}, "Неверный адрес отправителя"},
        {"FROMMAIL", "robot", "a@x.ru", {}, "Неверный адрес отправителя"},
        {"FROMMAIL", "a@b@c", "a@x.ru", {}, "Неверный адрес отправителя"},
        {"", "", "a@x.ru;b@y@z.ru", {}, "Неверный адрес получателя"},
        {"", "", "", {}, "Не указан адрес получателя"},
        {"", "", " ; ", {}, "Не указан адрес получателя"},
        {"", "", "a@x.ru, b@y.ru", {}, "Неверный адрес получателя"},
        {"", "", "a@x.ru", {dir.file("нет такого.zip")}, "нет такого.zip"},
    };
    for (const Case& c : cases) {
        SettingsStore settings = SettingsFor(server.port());
        if (!c.setting.empty()) {
            settings.set(c.setting, c.value);
        }
        std::string error;
        EXPECT_FALSE(
            SendMailMessage(settings, c.recipients, "Тест", "Текст", c.attachments, error));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
    // None of the nine cases left a message, so every check runs before anything is sent.
    EXPECT_FALSE(server.hasMessage(1));
}

TEST_F(MailSenderTest, ConnectionRefusedIsReported) {
    // A server is opened and closed at once so that its port most likely has no listener, and the
    // connection is refused.
    int port;
    {
        FakeSmtpServer gone(dir.path());
        port = gone.port();
    }
    std::string error;
    EXPECT_FALSE(SendMailMessage(SettingsFor(port), "a@x.ru", "Тест", "Текст", {}, error));
    EXPECT_NE(error.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << error;
}

TEST_F(MailSenderTest, SilentServerTimesOutInsteadOfHanging) {
    SmtpServerOptions options;
    options.silent = true;
    FakeSmtpServer server(dir.path(), options);
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    EXPECT_FALSE(SendMailMessage(SettingsFor(server.port()), "a@x.ru", "Тест", "Текст", {}, error,
                                 {std::chrono::seconds(2), std::chrono::seconds(2)}));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_NE(error.find("превышено время ожидания"), std::string::npos) << error;
}

class MailSenderTlsTest : public MailSenderTest {
protected:
    // The certificates live in their own folder, so dir holds only what the fake server receives.
    void SetUp() override { tls = test::MakeTlsFiles(certificates.path()); }

    SettingsStore TlsSettingsFor(int port) {
        SettingsStore settings = SettingsFor(port);
        settings.set(keys::SmtpTls, "1");
        settings.set(keys::CaFile, tls.caCertificate);
        settings.set(keys::SmtpAccount, "robot");
        // The password is stored encoded, as the settings keep it; the server compares the plain
        // text.
        settings.set(keys::SmtpPassword, EncodeStoredPassword("Пароль-42"));
        return settings;
    }

    TempDir certificates;
    test::TlsFiles tls;
};

TEST_F(MailSenderTlsTest, StartTlsWithLoginDelivers) {
    // These are the TLS mode, the certificate files, and the account and password the server
    // accepts.
    SmtpServerOptions options{SmtpServerOptions::Tls::StartTls, &tls, "robot", "Пароль-42"};
    FakeSmtpServer server(dir.path(), options);
    std::string error;
    ASSERT_TRUE(
        SendMailMessage(TlsSettingsFor(server.port()), "a@x.ru", "Проверка", "Текст", {}, error))
        << error;
    EXPECT_EQ(server.piece(1, "subject"), "Проверка");
    // authAttempts lists each account and password it received, each followed by a newline.
    EXPECT_EQ(server.authAttempts(), "robot\nПароль-42\n");
}

TEST_F(MailSenderTlsTest, ImplicitTlsOnPort465) {
    SmtpServerOptions options{SmtpServerOptions::Tls::Implicit, &tls, "robot", "Пароль-42"};
    // A test may lack the rights to listen on port 465. Then the server cannot start, and the test
    // is skipped rather than failed.
    options.port = 465;
    std::unique_ptr<FakeSmtpServer> server;
    try {
        server = std::make_unique<FakeSmtpServer>(dir.path(), options);
    } catch (const std::exception& e) {
        GTEST_SKIP() << "port 465 is not available here: " << e.what();
    }
    std::string error;
    ASSERT_TRUE(SendMailMessage(TlsSettingsFor(465), "a@x.ru", "Проверка", "Текст", {}, error))
        << error;
    EXPECT_EQ(server->piece(1, "subject"), "Проверка");
}

TEST_F(MailSenderTlsTest, NoMailWithoutAVerifiedTlsConnection) {
    SmtpServerOptions options{SmtpServerOptions::Tls::StartTls, &tls, "", ""};
    FakeSmtpServer server(dir.path(), options);
    TempDir plainFolder;
    FakeSmtpServer plain(plainFolder.path());

    // The server's CA is not trusted.
    SettingsStore untrusted = TlsSettingsFor(server.port());
    // Without the test CA the server's certificate cannot be verified, so nothing may be sent.
    untrusted.set(keys::CaFile, "");
    std::string error;
    EXPECT_FALSE(SendMailMessage(untrusted, "a@x.ru", "Тест", "Текст", {}, error));
    EXPECT_NE(error.find("certificate"), std::string::npos) << error;
    EXPECT_FALSE(server.hasMessage(1));

    // A CAFILE that cannot be read is no reason to trust the server either.
    untrusted.set(keys::CaFile, certificates.file("missing.pem"));
    error.clear();
    EXPECT_FALSE(SendMailMessage(untrusted, "a@x.ru", "Тест", "Текст", {}, error));
    EXPECT_NE(error.find("CAFILE"), std::string::npos) << error;
    EXPECT_FALSE(server.hasMessage(1));

    // Nor is a FIFO, which must not hold the transfer in its open either.
    const std::string fifo = certificates.file("ca.fifo");
    // A FIFO without a writer blocks an open for reading. The sender must refuse it rather than
    // wait.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    untrusted.set(keys::CaFile, fifo);
    error.clear();
    EXPECT_FALSE(SendMailMessage(untrusted, "a@x.ru", "Тест", "Текст", {}, error));
    EXPECT_NE(error.find("CAFILE"), std::string::npos) << error;
    EXPECT_FALSE(server.hasMessage(1));

    // The server offers no STARTTLS: the message is not sent in the clear.
    error.clear();
    // TLS is required, but the plain server does not offer STARTTLS, so the send must fail.
    EXPECT_FALSE(
        SendMailMessage(TlsSettingsFor(plain.port()), "a@x.ru", "Тест", "Текст", {}, error));
    EXPECT_NE(error, "");
    EXPECT_FALSE(plain.hasMessage(1));
}

TEST_F(MailSenderTlsTest, LoginRefusalNamesTheReplyButNotThePassword) {
    SmtpServerOptions options{SmtpServerOptions::Tls::StartTls, &tls, "robot", "другой"};
    FakeSmtpServer server(dir.path(), options);
    std::string error;
    EXPECT_FALSE(
        SendMailMessage(TlsSettingsFor(server.port()), "a@x.ru", "Тест", "Текст", {}, error));
    // The server's 535 reply must appear in the reason, and the password must not.
    EXPECT_NE(error.find("535"), std::string::npos) << error;
    EXPECT_EQ(error.find("Пароль-42"), std::string::npos) << error;
    EXPECT_FALSE(server.hasMessage(1));
}

TEST_F(MailSenderTlsTest, StoredPasswordThatDoesNotVerifyLogsInWithAnEmptyOne) {
    SmtpServerOptions options{SmtpServerOptions::Tls::StartTls, &tls, "robot", ""};
    FakeSmtpServer server(dir.path(), options);
    SettingsStore settings = TlsSettingsFor(server.port());
    // The stored value does not decode. The sender then logs in with an empty password, which this
    // server accepts: "robot\n\n".
    settings.set(keys::SmtpPassword, "испорчено");
    std::string error;
    EXPECT_TRUE(SendMailMessage(settings, "a@x.ru", "Тест", "Текст", {}, error)) << error;
    EXPECT_EQ(server.authAttempts(), "robot\n\n");
}

}  // namespace
}  // namespace vardex
