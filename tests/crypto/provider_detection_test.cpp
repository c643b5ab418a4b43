/*
 * Tests DetectProviders, which reports the GOST engine, a CryptoPro installation under a given
 * folder with its version read from a package status file, and the Verba libraries with their
 * versions or the reason each is missing. It also tests GostParametersFor, which picks a provider
 * type and algorithm numbers from a certificate's algorithm identifier and the CryptoPro version.
 * The crypto self-test must pass and must run only once.
 */
#include "crypto/provider_detection.h"

#include "common/files.h"
#include "crypto/self_test.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

TEST(ProviderDetection, FindsTheGostEngineAndCryptoProWithItsVersion) {
    test::TempDir dir;
    // With no CryptoPro folder and no status file the engine is still found, and the version falls
    // back to "?".
    const ProviderDetection none = DetectProviders(dir.file("cprocsp"), dir.file("missing-status"));
    EXPECT_TRUE(none.gostEngineLoaded);
    EXPECT_FALSE(none.gostEngineName.empty());
    EXPECT_FALSE(none.cryptoProFound);
    EXPECT_EQ(none.cryptoProVersion, "?");

    // The library file alone counts as CryptoPro being found; the version still needs the status
    // file.
    EnsureFolder(dir.file("cprocsp/lib/amd64"));
    dir.write("cprocsp/lib/amd64/libcapi20.so", "");
    EXPECT_TRUE(DetectProviders(dir.file("cprocsp"), dir.file("missing-status")).cryptoProFound);
    EXPECT_EQ(DetectProviders(dir.file("cprocsp"), dir.file("missing-status")).cryptoProVersion,
              "?");

    // Of the two installed packages the version is taken from lsb-cprocsp-base, even though
    // capilite is listed first.
    dir.write("status",
              "Package: lsb-cprocsp-capilite-64\nStatus: install ok installed\n"
              "Version: 5.0.11111-6\n\n"
              "Package: lsb-cprocsp-base\nStatus: install ok installed\n"
              "Version: 5.0.12000-6\n\n");
    const ProviderDetection found = DetectProviders(dir.file("cprocsp"), dir.file("status"));
    EXPECT_TRUE(found.cryptoProFound);
    EXPECT_EQ(found.cryptoProVersion, "5.0.12000-6");
}

TEST(ProviderDetection, ReportsTheVerbaLibrariesWithTheirVersionsOrWhyNot) {
    test::TempDir dir;
    VerbaLibraries standins(VARDEX_VERBA_STANDIN_LIBS);
    // Both libraries are found, and their names and versions are joined with a comma.
    const ProviderDetection found =
        DetectProviders(dir.file("cprocsp"), dir.file("status"), standins);
    EXPECT_TRUE(found.verbaFound);
    EXPECT_EQ(found.verbaDetails, "libwbotho.so 6.1.2.42, libvpki1.so 3.2.218.0");

    // In an empty folder each library gets its own "не найдена" reason, still joined with a comma.
    VerbaLibraries none(dir.path());
    const ProviderDetection missing =
        DetectProviders(dir.file("cprocsp"), dir.file("status"), none);
    EXPECT_FALSE(missing.verbaFound);
    EXPECT_TRUE(missing.verbaDetails.starts_with("libwbotho.so не найдена: "))
        << missing.verbaDetails;
    EXPECT_NE(missing.verbaDetails.find(", libvpki1.so не найдена: "), std::string::npos);
}

TEST(ProviderDetection, GostParametersFollowTheCertificateAlgorithm) {
    struct Case {
        const char* oid;
        const char* version;
        int type;
        unsigned ephemeral;
        unsigned exportAlgorithm;
    };
    // The last two rows show that an old CryptoPro version gives type 71 with zero algorithms
    // whatever the certificate algorithm; an empty identifier with an unknown version gives the
    // same values as 1.2.643.2.2.3.
    const Case cases[] = {
        {"1.2.643.7.1.1.3.2", "5.0.12000", 80, 0xAA47, 0x6621},
        {"1.2.643.7.1.1.3.3", "4.0.9963", 81, 0xAA43, 0x6621},
        {"1.2.643.2.2.3", "4.0.9963", 75, 0xAA25, 0x661F},
        {"", "?", 75, 0xAA25, 0x661F},
        {"1.2.643.7.1.1.3.2", "2.0.1", 71, 0, 0},
        {"1.2.643.7.1.1.3.3", "1.5", 71, 0, 0},
    };
    for (const Case& c : cases) {
        const GostParameters parameters = GostParametersFor(c.oid, c.version);
        EXPECT_EQ(parameters.providerType, c.type) << c.oid << " " << c.version;
        EXPECT_EQ(parameters.ephemeralAlgorithm, c.ephemeral);
        EXPECT_EQ(parameters.exportAlgorithm, c.exportAlgorithm);
    }
    EXPECT_EQ(GostParametersFor("1.2.643.7.1.1.3.3", "5.0").providerName,
              "Crypto-Pro GOST R 34.10-2012 Strong Cryptographic Service Provider");
}

TEST(CryptoSelfTest, SignsAndVerifiesOnceAtStart) {
    const CryptoSelfTest& result = RunCryptoSelfTest();
    EXPECT_TRUE(result.passed) << result.message;
    // A second call returns the same object, so the test runs once per process.
    EXPECT_EQ(&RunCryptoSelfTest(), &result);
}

}  // namespace
}  // namespace vardex
