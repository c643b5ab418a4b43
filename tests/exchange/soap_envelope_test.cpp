/*
 * Checks that each SOAP request builder produces its envelope byte for byte, and that
 * EndpointAddress takes its host from the environment while the service namespace and the manual
 * submission page stay fixed. Every expected envelope is the shared head and tail around an
 * operation's own body, so a change to the common framing breaks every case at once.
 */
#include "exchange/soap_envelope.h"

#include "exchange/service_endpoint.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

constexpr const char* kHead =
    "<?xml version=\"1.0\" encoding=\"utf-8\" ?>\r\n"
    "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">\r\n"
    "\t<soap:Body>\r\n";
constexpr const char* kTail = "\t</soap:Body>\r\n</soap:Envelope>";

TEST(SoapEnvelope, FramesEachOperationByteForByte) {
    // The quotes are part of the string, so it can be spliced straight in as each body's xmlns
    // attribute value.
    const std::string ns = "\"http://vigruzki.rkn.gov.ru/OperatorRequest/\"";
    const struct {
        std::string envelope;
        std::string body;
    } cases[] = {
        {GetLastDumpDateEnvelope(), "\t\t<getLastDumpDate xmlns=" + ns + "/>\r\n"},
        {GetLastDumpDateExEnvelope(), "\t\t<getLastDumpDateEx xmlns=" + ns + "/>\r\n"},
        {SendRequestEnvelope("UkVR", "U0lH"),
         "\t\t<sendRequest xmlns=" + ns + ">\r\n\t\t\t<requestFile>UkVR</requestFile>\r\n" +
             "\t\t\t<signatureFile>U0lH</signatureFile>\r\n" +
             "\t\t\t<dumpFormatVersion>2.1</dumpFormatVersion>\r\n\t\t</sendRequest>\r\n"},
        {GetResultEnvelope("a1b2"),
         " \t<getResult xmlns=" + ns + ">\r\n\t\t\t<code>a1b2</code>\r\n\t\t</getResult>\r\n"},
        // A code that would break the envelope is escaped.
        {GetResultEnvelope("x<y&z"),
         " \t<getResult xmlns=" + ns +
             ">\r\n\t\t\t<code>x&lt;y&amp;z</code>\r\n\t\t</getResult>\r\n"},
    };
    for (const auto& c : cases) {
        // Adding c.body, a std::string, to kHead yields a std::string, and the match is exact: CR
        // LF pairs and tabs all count.
        EXPECT_EQ(c.envelope, kHead + c.body + kTail);
    }
}

TEST(ServiceEndpoint, EnvironmentMovesOnlyWhereThePostsGo) {
    {
        // With both variables given nullopt for this block, the test expects the built-in host for
        // both schemes.
        test::ScopedEnv http("VARDEX_SERVICE_HOST", std::nullopt);
        test::ScopedEnv https("VARDEX_SERVICE_HTTPS_HOST", std::nullopt);
        EXPECT_EQ(EndpointAddress("http"), "http://vigruzki.rkn.gov.ru/services/OperatorRequest/");
        EXPECT_EQ(EndpointAddress("https"),
                  "https://vigruzki.rkn.gov.ru/services/OperatorRequest/");
    }
    {
        test::ScopedEnv http("VARDEX_SERVICE_HOST", "127.0.0.1:8080");
        test::ScopedEnv https("VARDEX_SERVICE_HTTPS_HOST", std::nullopt);
        EXPECT_EQ(EndpointAddress("http"), "http://127.0.0.1:8080/services/OperatorRequest/");
        EXPECT_EQ(EndpointAddress("https"), "https://127.0.0.1:8080/services/OperatorRequest/");
        // Set later, the HTTPS variable overrides the host for https only, and the namespace and
        // manual page below follow neither variable.
        test::ScopedEnv secure("VARDEX_SERVICE_HTTPS_HOST", "localhost:8443");
        EXPECT_EQ(EndpointAddress("https"), "https://localhost:8443/services/OperatorRequest/");
        EXPECT_EQ(ServiceNamespace(), "http://vigruzki.rkn.gov.ru/OperatorRequest/");
        EXPECT_EQ(ManualSubmissionPage(), "http://vigruzki.rkn.gov.ru/tooperators_form/");
    }
}

}  // namespace
}  // namespace vardex
