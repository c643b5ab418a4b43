#pragma once

#include "crypto/operator_identity.h"
#include "exchange/exchange_context.h"
#include "exchange/service_http_client.h"
#include "gost_fixture.h"
#include "settings/settings_store.h"
#include "support/fake_registry.h"
#include "support/fake_servers.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vardex::test {

// One operator with a GOST certificate, a mail server that records what it gets, a work
// log of its own and, once started, the fake registry service that the exchange talks to.
// The present moment is 2027-01-15 12:00:00 in Moscow time.
class ExchangeTest : public testing::Test {
protected:
    ExchangeTest();
    ~ExchangeTest() override;

    // Starts the fake service with these options and points the exchange at it.
    FakeRegistryService& startService(const std::vector<std::string>& args = {},
                                      const TlsFiles* tls = nullptr);
    // Signs with this certificate from now on (an expired one included).
    void useCertificate(const GostCert& cert);

    // The work-log lines written so far, in UTF-8, without their time stamps.
    std::vector<std::string> logLines() const;
    bool logged(const std::string& line) const;
    // The log lines that start with the text.
    std::vector<std::string> loggedStartingWith(const std::string& start) const;
    // How many mails the mail server has taken.
    int mailCount() const;
    // Archive copies go to this FTP server as `user`; the password as vardex.ini holds it.
    void useFtpServer(const FakeFtpServer& ftp, const std::string& user,
                      const std::string& storedPassword);

    // Made once per test binary, before TMPDIR moves into the test's own folder.
    const GostCerts& certs = TestCerts();
    TempStores stores;
    const TempDir& dir = stores.dir();
    ScopedEnv programFolder{"VARDEX_HOME", dir.path()};
    ScopedEnv tempFolder{"TMPDIR", dir.path()};
    ScopedTimeZone zone{"MSK-3"};
    ScopedClock clock;
    TempDir mailFolder;
    FakeSmtpServer smtp{mailFolder.path()};
    SettingsStore settings;
    OperatorIdentity identity;
    ServiceHttpClient http;
    ExchangeContext context{settings, http, identity};
    std::unique_ptr<FakeRegistryService> service;

private:
    std::optional<ScopedEnv> m_serviceHost;
};

}  // namespace vardex::test
