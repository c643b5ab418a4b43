/*
 * Sets up each exchange test. It fixes the local clock, shortens the HTTP timeouts, keeps a work
 * log inside the test folder, aims the settings at the recording mail server and reads the
 * operator identity from a test certificate. startService replaces the fake registry service and
 * publishes its address through VARDEX_SERVICE_HOST. The log helpers reread the whole work log on
 * every call, so they see each line written up to that moment.
 */
#include "exchange_fixture.h"

#include "common/cp1251.h"
#include "common/date_time.h"
#include "common/files.h"
#include "common/text.h"
#include "log/work_log.h"
#include "settings/settings_keys.h"

#include <chrono>

namespace vardex::test {
namespace {

// Short connect and read timeouts keep a failing or reset connection from stalling a test.
ServiceHttpClient::Timeouts ShortTimeouts() {
    ServiceHttpClient::Timeouts timeouts;
    timeouts.connect = std::chrono::seconds(5);
    timeouts.read = std::chrono::seconds(3);
    return timeouts;
}

}  // namespace

ExchangeTest::ExchangeTest() : clock(MakeLocal(2027, 1, 15, 12, 0, 0)), http(ShortTimeouts()) {
    SetWorkLogPath(dir.file("vardex.log"));
    settings.set(keys::SmtpHost, "127.0.0.1");
    settings.set(keys::SmtpPort, std::to_string(smtp.port()));
    settings.set(keys::FromMail, "vardex@operator.ru");
    settings.set(keys::Email, "noc@operator.ru");
    // A controller started in a test asks for the memo only when the test wants it: it
    // would go to the real service otherwise.
    settings.set(keys::JottingCheck, "0");
    useCertificate(TestCerts().org256);
}

ExchangeTest::~ExchangeTest() {
    // Puts back the plain file name so logging does not keep going into this test's folder.
    SetWorkLogPath("vardex.log");
}

FakeRegistryService& ExchangeTest::startService(const std::vector<std::string>& args,
                                                const TlsFiles* tls) {
    // The old host variable is restored and the old service stopped before the new one starts, so
    // the variable never names a service that has gone.
    m_serviceHost.reset();
    service.reset();
    // A new record file per start keeps each service's records apart; std::rand supplies the name.
    const std::string record = dir.file("service" + std::to_string(std::rand()));
    service = std::make_unique<FakeRegistryService>(record, args, tls);
    m_serviceHost.emplace("VARDEX_SERVICE_HOST", service->hostPort());
    return *service;
}

void ExchangeTest::useCertificate(const GostCert& cert) {
    stores.addUser(cert);
    // SkziType "1" with the certificate's serial selects it for signing.
    settings.set(keys::SkziType, "1");
    settings.set(keys::CertSn, cert.serialHex);
    try {
        ReadOperatorIdentity(settings, RunMode::Application, identity);
    } catch (const CertExpiredError&) {
        // The identity is filled all the same; the operations must see the expiry.
    }
}

std::vector<std::string> ExchangeTest::logLines() const {
    std::vector<std::string> lines;
    std::string text;
    try {
        // The log is written in Windows-1251; a missing file means nothing has been logged yet.
        text = Cp1251ToUtf8(ReadFileData(dir.file("vardex.log")));
    } catch (const FileError&) {
        return lines;
    }
    size_t begin = 0;
    // Only lines ended by CR LF are returned, and each loses its first 20 characters, the time
    // stamp and its blank.
    for (size_t end = text.find("\r\n"); end != std::string::npos;
         begin = end + 2, end = text.find("\r\n", begin)) {
        // "yyyy-mm-dd hh:nn:ss " comes first.
        lines.push_back(text.substr(begin + 20, end - begin - 20));
    }
    return lines;
}

bool ExchangeTest::logged(const std::string& line) const {
    for (const std::string& written : logLines()) {
        if (written == line) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> ExchangeTest::loggedStartingWith(const std::string& start) const {
    std::vector<std::string> found;
    for (const std::string& written : logLines()) {
        if (written.starts_with(start)) {
            found.push_back(written);
        }
    }
    return found;
}

int ExchangeTest::mailCount() const {
    int count = 0;
    // Mails are numbered from 1, so counting stops at the first number the server does not hold.
    while (smtp.hasMessage(count + 1)) {
        ++count;
    }
    return count;
}

void ExchangeTest::useFtpServer(const FakeFtpServer& ftp, const std::string& user,
                                const std::string& storedPassword) {
    settings.set(keys::FtpServer, "127.0.0.1");
    settings.set(keys::FtpPort, std::to_string(ftp.port()));
    settings.set(keys::FtpUserName, user);
    settings.set(keys::FtpPassword, storedPassword);
}

}  // namespace vardex::test
