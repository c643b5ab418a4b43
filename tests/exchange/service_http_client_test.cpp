/*
 * Tests the client that posts SOAP envelopes to the fake service over HTTP or HTTPS. askDate posts
 * the getLastDumpDate envelope over plain http and reads lastDumpDate from the answer with
 * ResponseValue. The tests cover cookie reuse, redirects, failing statuses, connection resets,
 * proxies with and without credentials, certificate checks and an unreachable host. The fixture's
 * single http client is shared by the calls within a test: a proxy or CA file set on it stays in
 * force until it is set again. The last test checks how ReadProxySettings validates the stored
 * proxy values on its own.
 */
#include "exchange/service_http_client.h"

#include "exchange/service_error.h"
#include "exchange/soap_envelope.h"
#include "exchange/soap_response.h"
#include "exchange_fixture.h"
#include "settings/settings_keys.h"
#include "settings/stored_password.h"

namespace vardex {
namespace {

using test::ExchangeTest;

// Path to the value inside the SOAP answer, with the namespace prefixes the service uses.
constexpr const char* kDatePath = "SOAP-ENV:Body/ns1:getLastDumpDateResponse/lastDumpDate";

class ServiceHttp : public ExchangeTest {
protected:
    std::string askDate() {
        return ResponseValue(http.PostEnvelope("http", GetLastDumpDateEnvelope()), kDatePath);
    }
};

// Two posts: the second must carry the cookie set by the first answer. Both bodies must equal the
// envelope exactly, and both must use an HTTP/1.0 request line.
TEST_F(ServiceHttp, PostsTheEnvelopeByteForByteAndKeepsTheServiceCookie) {
    startService({"--dump-date", "1765432100123", "--cookie", "JSESSIONID=4f2a"});
    EXPECT_EQ(askDate(), "1765432100123");
    EXPECT_EQ(askDate(), "1765432100123");
    for (int n = 1; n <= 2; ++n) {
        EXPECT_EQ(service->piece(n, "ok"), "1") << service->piece(n, "error");
        EXPECT_EQ(service->piece(n, "body"), GetLastDumpDateEnvelope());
        EXPECT_EQ(service->piece(n, "request_line"),
                  "POST /services/OperatorRequest/ HTTP/1.0\r\n");
    }
    EXPECT_EQ(service->piece(2, "cookie"), "JSESSIONID=4f2a");
}

TEST_F(ServiceHttp, FollowsRedirectsAndStaysAPost) {
    // For each redirect status the first request is redirected. The recorded second request must
    // succeed, which shows that the client posted the envelope again at the new location.
    for (const std::string status : {"301", "302", "307", "308"}) {
        startService({"--redirect", status, "--dump-date", "1765432100"});
        EXPECT_EQ(askDate(), "1765432100") << status;
        EXPECT_EQ(service->piece(2, "ok"), "1") << status << service->piece(2, "error");
    }
}

TEST_F(ServiceHttp, AStatusOutside2xxIsAFailureWithItsStatusLine) {
    startService({"--fail", "getLastDumpDate:fault500"});
    // The thrown ServiceError must name the status and must not count as a connection reset.
    try {
        askDate();
        FAIL();
    } catch (const ServiceError& e) {
        EXPECT_NE(std::string(e.what()).find("500"), std::string::npos) << e.what();
        EXPECT_FALSE(e.connectionReset());
    }
}

TEST_F(ServiceHttp, AResetIsToldApartAndTheNextPostOpensANewConnection) {
    // The service resets the connection once. The error is marked as a reset and carries a nonzero
    // system error, and after closeConnection the next post succeeds.
    startService({"--fail", "getLastDumpDate:reset:1", "--dump-date", "1765432100"});
    try {
        askDate();
        FAIL();
    } catch (const ServiceError& e) {
        EXPECT_TRUE(e.connectionReset()) << e.what();
        EXPECT_NE(e.systemError(), 0);
    }
    http.closeConnection();
    EXPECT_EQ(askDate(), "1765432100");
}

TEST_F(ServiceHttp, GoesThroughTheProxyWithBasicAuthentication) {
    // The service is told to accept the Connection and Via headers that a proxy adds.
    const std::vector<std::string> behindProxy = {
        "--allow-header", "Connection", "--allow-header", "Via", "--dump-date", "1765432100"};
    startService(behindProxy);
    test::FakeProxyServer proxy(dir.file("proxy.log"), "operator", "pr0xy-secret");
    settings.set(keys::ProxyServer, "127.0.0.1");
    settings.set(keys::ProxyPort, std::to_string(proxy.port()));
    settings.set(keys::ProxyUserName, "operator");
    settings.set(keys::ProxyPassword, EncodeStoredPassword("pr0xy-secret"));
    // setProxy takes a fresh read of the settings; changing a setting has no effect until setProxy
    // is called again.
    http.setProxy(ReadProxySettings(settings));
    EXPECT_EQ(askDate(), "1765432100");
    EXPECT_EQ(service->piece(1, "ok"), "1") << service->piece(1, "error");
    EXPECT_NE(proxy.log().find("/services/OperatorRequest/"), std::string::npos);

    // A wrong password is refused by the proxy, and the password is in no message.
    settings.set(keys::ProxyPassword, EncodeStoredPassword("wrong-secret"));
    http.setProxy(ReadProxySettings(settings));
    try {
        askDate();
        FAIL();
    } catch (const ServiceError& e) {
        // tinyproxy says 401 to a wrong password and 407 to none.
        EXPECT_NE(std::string(e.what()).find(" 40"), std::string::npos) << e.what();
        // The rejected password must not appear in the error text.
        EXPECT_EQ(std::string(e.what()).find("wrong-secret"), std::string::npos);
    }

    // With the proxy host cleared the posts go straight to the service again.
    settings.set(keys::ProxyServer, "");
    // An empty proxy host makes the client connect to the service directly again.
    http.setProxy(ReadProxySettings(settings));
    EXPECT_EQ(askDate(), "1765432100");
}

TEST_F(ServiceHttp, AProxyWithoutCredentialsStillGetsThePosts) {
    // A proxy that asks for nothing passes on what the client sent.
    startService({"--allow-header", "Connection", "--allow-header", "Via", "--allow-header",
                  "Proxy-Authorization"});
    test::FakeProxyServer proxy(dir.file("proxy.log"));
    settings.set(keys::ProxyServer, "127.0.0.1");
    settings.set(keys::ProxyPort, std::to_string(proxy.port()));
    http.setProxy(ReadProxySettings(settings));
    EXPECT_NO_THROW(askDate()) << service->piece(1, "error");
    EXPECT_NE(proxy.log().find("/services/OperatorRequest/"), std::string::npos);
    // Basic authentication is on all the same, with an empty user and password.
    EXPECT_NE(service->piece(1, "headers").find("Proxy-Authorization: Basic Og==\r\n"),
              std::string::npos);
}

TEST_F(ServiceHttp, VerifiesTheServiceCertificateOverHttps) {
    test::TempDir tlsFolder;
    const test::TlsFiles tls = test::MakeTlsFiles(tlsFolder.path());
    // The service runs over TLS with test certificates. Without the CA file the https post is
    // refused; after setCaFile the same post succeeds.
    startService({"--doc-version", "4.12"}, &tls);
    test::ScopedEnv secure("VARDEX_SERVICE_HTTPS_HOST", service->hostPort());
    const std::string envelope = GetLastDumpDateExEnvelope();
    EXPECT_THROW(http.PostEnvelope("https", envelope), ServiceError);

    http.setCaFile(tls.caCertificate);
    const std::string answer = http.PostEnvelope("https", envelope);
    EXPECT_EQ(ResponseValue(answer, "SOAP-ENV:Body/ns1:getLastDumpDateExResponse/docVersion"),
              "4.12");
}

TEST_F(ServiceHttp, AnUnreachableServiceIsAFailure) {
    // The service host is pointed at an address where the post cannot connect, which must surface
    // as ServiceError.
    test::ScopedEnv nowhere("VARDEX_SERVICE_HOST", "127.0.0.1:1");
    EXPECT_THROW(askDate(), ServiceError);
}

// The port is checked only when a host is set. An empty, non-numeric, zero, negative or too large
// port throws invalid_argument, and the stored password comes back decoded.
TEST(ProxySettings, ReadFromTheSettingsFile) {
    SettingsStore settings;
    EXPECT_EQ(ReadProxySettings(settings).host, "");
    settings.set(keys::ProxyPort, "not checked without a host");
    EXPECT_NO_THROW(ReadProxySettings(settings));

    settings.set(keys::ProxyServer, "proxy.operator.ru");
    for (const std::string port : {"", "abc", "0", "70000", "-1"}) {
        settings.set(keys::ProxyPort, port);
        EXPECT_THROW(ReadProxySettings(settings), std::invalid_argument) << port;
    }
    settings.set(keys::ProxyPort, "3128");
    settings.set(keys::ProxyPassword, EncodeStoredPassword("s3cret"));
    const ProxySettings proxy = ReadProxySettings(settings);
    EXPECT_EQ(proxy.host, "proxy.operator.ru");
    EXPECT_EQ(proxy.port, 3128);
    EXPECT_EQ(proxy.password, "s3cret");
}

}  // namespace
}  // namespace vardex
