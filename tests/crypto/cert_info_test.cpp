/*
 * Tests FillCertInfo on fixture certificates. It decodes DER, fills only the fields whose bits are
 * set in the mask, and records that mask. Undecodable input clears the record and leaves the mask
 * at 0. Serials come out as hex byte pairs joined by colons, times as Unix seconds, and the
 * thumbprint as the raw SHA-1 bytes of the DER.
 */
#include "crypto/cert_info.h"

#include "gost_fixture.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

namespace vardex {
namespace {

using test::TestCerts;

TEST(CertInfo, FillsWhatTheRegistryExchangeAsksFor) {
    CertInfoRecord record;
    FillCertInfo(TestCerts().org256.der, cert_info::ForSigning, record);
    EXPECT_EQ(record.mask, cert_info::ForSigning);
    EXPECT_EQ(record.subject,
              "CN=Тестовый оператор,O=ООО \"Ромашка, Лютик\",L=Москва,C=RU,E=noc@romashka.ru,"
              "INN=007712345678,INNLE=7712345678,OGRN=1027700132195");
    // Builds the expected serial from the fixture's hex, two characters per byte, so "A1B2" gives
    // "A1:B2".
    std::string colon;
    for (size_t i = 0; i < TestCerts().org256.serialHex.size(); i += 2) {
        colon += (i ? ":" : "") + TestCerts().org256.serialHex.substr(i, 2);
    }
    EXPECT_EQ(record.serial, colon);
    EXPECT_EQ(record.keyNotBefore, 1735689600);  // 2025-01-01 00:00:00 UTC
    EXPECT_EQ(record.keyNotAfter, 1811808000);   // 2027-06-01 00:00:00 UTC
    EXPECT_GT(record.notAfter, 1811808000);      // ten years from today
    // Only the asked fields are filled.
    EXPECT_EQ(record.notBefore, 0);
    EXPECT_TRUE(record.issuer.empty());
    EXPECT_TRUE(record.signatureAlgorithm.empty());
}

TEST(CertInfo, FillsEveryFieldOnRequest) {
    CertInfoRecord record;
    // Every mask bit is set, yet encoded stays empty.
    FillCertInfo(TestCerts().ip512.der, 0xFFFFFFFF, record);
    const std::string subject =
        "CN=Иванов Иван Иванович,SN=Иванов,GN=Иван Иванович,E=ivanov@example.ru,"
        "INN=771234567890,OGRNIP=304770000123456,SNILS=11223344595";
    EXPECT_EQ(record.subject, subject);
    EXPECT_EQ(record.issuer, subject);  // self-signed
    EXPECT_EQ(record.signatureAlgorithm, "1.2.643.7.1.1.3.3");
    EXPECT_EQ(record.keyUsage, key_usage::DigitalSignature | key_usage::NonRepudiation);
    EXPECT_EQ(record.enhancedUsages,
              (std::vector<std::string>{"1.3.6.1.5.5.7.3.2", "1.3.6.1.5.5.7.3.4"}));
    EXPECT_LT(record.notBefore, record.notAfter);
    // No private-key usage period: both times stay 0.
    EXPECT_EQ(record.keyNotBefore, 0);
    EXPECT_EQ(record.keyNotAfter, 0);
    // The thumbprint is compared as the raw digest bytes, not as hex text.
    unsigned char sha1[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(TestCerts().ip512.der.data()),
         TestCerts().ip512.der.size(), sha1);
    EXPECT_EQ(record.thumbprint, std::string(reinterpret_cast<char*>(sha1), sizeof sha1));
    EXPECT_TRUE(record.encoded.empty());
}

// The GOST 2001 certificate is optional in the fixture. When present, the zero byte that DER puts
// before a serial with a high first bit stays in the output.
TEST(CertInfo, SerialKeepsTheLeadingZeroByteOfItsEncoding) {
    if (TestCerts().gost2001.der.empty()) {
        GTEST_SKIP() << "no GOST 2001 certificate";
    }
    CertInfoRecord record;
    FillCertInfo(TestCerts().gost2001.der, cert_info::Serial | cert_info::SignatureAlgorithm,
                 record);
    EXPECT_EQ(record.serial, "00:A1:B2:C3");
    EXPECT_EQ(record.signatureAlgorithm, "1.2.643.2.2.3");
}

TEST(CertInfo, UndecodableCertificateFillsNothing) {
    CertInfoRecord record;
    record.subject = "old";
    // Plain garbage and a valid encoding with one trailing byte are both refused. The subject set
    // beforehand is cleared, so old content does not survive a failed call.
    FillCertInfo("not a certificate", cert_info::ForSigning, record);
    EXPECT_EQ(record.mask, 0u);
    EXPECT_TRUE(record.subject.empty());
    FillCertInfo(TestCerts().org256.der + "x", cert_info::ForSigning, record);
    EXPECT_EQ(record.mask, 0u);
}

}  // namespace
}  // namespace vardex
