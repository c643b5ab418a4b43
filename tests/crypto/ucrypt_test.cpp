/*
 * Tests the program's CMS signing, verifying and hashing against the openssl command.
 * TEncodedSignedMessage signs with a certificate and key taken from the fixture's store folder,
 * and TDecodedDetachedSignature parses the result and verifies content against it. A parameterised
 * test signs once per GOST certificate kind and checks openssl's verdict, the reported digest and
 * the decoded structure. Other tests cover the digest chosen per certificate algorithm, empty
 * content, attached signatures, errors and the GOST 94 digest of "abc".
 */
#include "crypto/ucrypt.h"

#include "common/files.h"
#include "crypto/cert_store.h"
#include "crypto/crypt_error.h"
#include "gost_fixture.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <regex>

namespace vardex {
namespace {

using test::GostCert;
using test::TestCerts;

// A certificate with its private key; both are null when SignerOf finds no match.
struct Signer {
    X509Ptr cert;
    std::shared_ptr<EVP_PKEY> key;
};

// Matches the store entry byte for byte on DER, so the key is read from the store the way the
// program reads it.
Signer SignerOf(const GostCert& cert) {
    for (StoredCert& stored : ReadStore(TestCerts().folder)) {
        if (stored.der == cert.der) {
            return {CertFromDer(stored.der), stored.key};
        }
    }
    return {};
}

// One parameter row: a member pointer into GostCerts, so the shared certificates are picked only
// when the test runs, the row's name for the test name, and the digest openssl must report.
struct DigestCase {
    GostCert test::GostCerts::*cert;
    const char* name;
    std::string digestOid;
};

// Lets gtest print a row by its name instead of as raw bytes.
void PrintTo(const DigestCase& c, std::ostream* out) {
    *out << c.name;
}

class SignedMessage : public testing::TestWithParam<DigestCase> {};

// The signature the service gets: detached, binary, no signed attributes, one signer with
// the certificate, the digest chosen by the certificate's own signature algorithm; the
// independent openssl command must accept it.
TEST_P(SignedMessage, IsADetachedSignatureThatOpensslVerifies) {
    const DigestCase& c = GetParam();
    const GostCert& cert = TestCerts().*c.cert;
    // The GOST 2001 certificate may be missing, which skips the case instead of failing it.
    if (cert.der.empty()) {
        GTEST_SKIP() << "the GOST engine cannot make this key";
    }
    const Signer signer = SignerOf(cert);
    ASSERT_TRUE(signer.cert && signer.key);
    // The content has CRLF and bytes above 0x7F, which verify only if nothing rewrites the line
    // ends or the text.
    const std::string data = "<?xml version=\"1.0\"?>\r\n<request>\xD0\xE0</request>";
    // The last argument true asks for a detached signature; the attached test below passes false.
    const std::string signature =
        TEncodedSignedMessage(data, signer.cert.get(), signer.key.get(), true).encoded();

    test::TempDir dir;
    const std::string content = dir.write("request.xml", data);
    const std::string signatureFile = dir.write("request.xml.p7s", signature);
    bool ok = false;
    const std::string output = test::OpenSslVerifyDetached(content, signatureFile, ok);
    EXPECT_TRUE(ok) << output;
    EXPECT_EQ(test::OpenSslSignerDigest(signatureFile), c.digestOid);

    std::string printout;
    test::RunOpenSsl("cms -cmsout -print -inform DER -noout -in " + test::ShellQuote(signatureFile),
                     &printout);
    // The printed CMS must show neither signed attributes nor embedded content.
    EXPECT_TRUE(std::regex_search(printout, std::regex("signedAttrs:\\s*<ABSENT>"))) << printout;
    EXPECT_TRUE(std::regex_search(printout, std::regex("eContent:\\s*<ABSENT>"))) << printout;

    const TDecodedDetachedSignature decoded(signature);
    EXPECT_EQ(decoded.signerCount(), 1);
    EXPECT_EQ(decoded.certificates(), std::vector<std::string>{cert.der});
    EXPECT_EQ(decoded.digestOid(0), c.digestOid);
    // The signing time is 0 because no signed attributes carry one.
    EXPECT_EQ(decoded.signingTime(0), 0);
    EXPECT_TRUE(decoded.verify(data));
    // One extra byte must make verification fail.
    EXPECT_FALSE(decoded.verify(data + " "));
}

// The name generator uses DigestCase::name, so each case is named after its algorithm.
INSTANTIATE_TEST_SUITE_P(
    Gost, SignedMessage,
    testing::Values(DigestCase{&test::GostCerts::org256, "Gost2012_256", "1.2.643.7.1.1.2.2"},
                    DigestCase{&test::GostCerts::ip512, "Gost2012_512", "1.2.643.7.1.1.2.3"},
                    DigestCase{&test::GostCerts::gost2001, "Gost2001", "1.2.643.2.2.9"}),
    [](const testing::TestParamInfo<DigestCase>& info) { return info.param.name; });

TEST(SignedMessage, DigestFollowsTheCertificateSignatureAlgorithm) {
    EXPECT_EQ(DigestOidForCertSignature("1.2.643.7.1.1.3.2"), "1.2.643.7.1.1.2.2");
    EXPECT_EQ(DigestOidForCertSignature("1.2.643.7.1.1.3.3"), "1.2.643.7.1.1.2.3");
    EXPECT_EQ(DigestOidForCertSignature("1.2.643.2.2.3"), "1.2.643.2.2.9");
    // An identifier outside the GOST 2012 ones falls back to the same digest as 1.2.643.2.2.3.
    EXPECT_EQ(DigestOidForCertSignature("1.2.840.113549.1.1.11"), "1.2.643.2.2.9");
}

// Empty content must still sign and verify, and a single byte of content must then fail.
TEST(SignedMessage, SignsEmptyContent) {
    const Signer signer = SignerOf(TestCerts().org256);
    ASSERT_TRUE(signer.cert && signer.key);
    const std::string signature =
        TEncodedSignedMessage("", signer.cert.get(), signer.key.get(), true).encoded();
    test::TempDir dir;
    bool ok = false;
    const std::string output =
        test::OpenSslVerifyDetached(dir.write("empty", ""), dir.write("empty.p7s", signature), ok);
    EXPECT_TRUE(ok) << output;
    EXPECT_TRUE(TDecodedDetachedSignature(signature).verify(""));
    EXPECT_FALSE(TDecodedDetachedSignature(signature).verify("x"));
}

TEST(SignedMessage, AttachedSignatureCarriesTheContent) {
    const Signer signer = SignerOf(TestCerts().org256);
    ASSERT_TRUE(signer.cert && signer.key);
    const std::string signature =
        TEncodedSignedMessage("hello", signer.cert.get(), signer.key.get(), false).encoded();
    test::TempDir dir;
    std::string output;
    // -noverify skips the chain check, so only the signature and the embedded content are tested;
    // openssl writes that content into output.
    EXPECT_EQ(test::RunOpenSsl("cms -verify -binary -inform DER -noverify -in " +
                                   test::ShellQuote(dir.write("a.p7s", signature)),
                               &output),
              0);
    EXPECT_NE(output.find("hello"), std::string::npos) << output;
}

TEST(SignedMessage, FailuresRaiseCryptErrorsWithOpenSslText) {
    const Signer signer = SignerOf(TestCerts().org256);
    const Signer other = SignerOf(TestCerts().ip512);
    // A null key throws; a key of another certificate throws a message that contains a colon, as
    // the test name expects OpenSSL's text to be joined in.
    EXPECT_THROW(TEncodedSignedMessage("x", signer.cert.get(), nullptr, true), ECryptError);
    try {
        TEncodedSignedMessage("x", signer.cert.get(), other.key.get(), true);
        ADD_FAILURE() << "a key of another certificate signed";
    } catch (const ECryptError& e) {
        EXPECT_NE(std::string(e.what()).find(':'), std::string::npos) << e.what();
    }
    // Bytes that are not a CMS structure throw in the constructor.
    EXPECT_THROW(TDecodedDetachedSignature("not a signature"), ECryptError);
}

TEST(HashMessage, GivesTheGost94Digest) {
    // GOST R 34.11-94 with the CryptoPro parameters, as openssl computes it.
    test::TempDir dir;
    std::string output;
    // With -r openssl prints the hex digest first, so the first 64 characters are the 32 digest
    // bytes.
    test::RunOpenSsl("dgst -md_gost94 -r " + test::ShellQuote(dir.write("d", "abc")), &output);
    const std::string digest = TCPHashMsg("abc").digest();
    ASSERT_EQ(digest.size(), 32u);
    std::string hex;
    // Two lowercase hex digits per byte, to match openssl's output.
    for (const char c : digest) {
        char two[3];
        std::snprintf(two, sizeof two, "%02x", static_cast<unsigned char>(c));
        hex += two;
    }
    EXPECT_EQ(output.substr(0, 64), hex);
}

}  // namespace
}  // namespace vardex
