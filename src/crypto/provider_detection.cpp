/*
 * Surveys the GOST signing means on the machine and picks CryptoPro provider parameters for a
 * certificate. DetectProviders combines three separate checks into one ProviderDetection. They
 * cover the OpenSSL GOST engine, the CryptoPro library files under a root folder (with the version
 * taken from the dpkg status file), and the Verba-OW libraries through DetectVerbaLibraries.
 * DetectedProviders keeps one run with the default paths, while DetectVerbaLibraries can be called
 * again to look anew.
 */
#include "crypto/provider_detection.h"

#include "common/files.h"
#include "common/text.h"
#include "crypto/gost_engine.h"

#include <filesystem>
#include <fstream>

namespace vardex {
namespace {

constexpr GostParameters kGost2012_256{
    "Crypto-Pro GOST R 34.10-2012 Cryptographic Service Provider", 80, 0xAA47, 0x6621};
constexpr GostParameters kGost2012_512{
    "Crypto-Pro GOST R 34.10-2012 Strong Cryptographic Service Provider", 81, 0xAA43, 0x6621};
constexpr GostParameters kGost2001{"Crypto-Pro GOST R 34.10-2001 Cryptographic Service Provider",
                                   75, 0xAA25, 0x661F};
constexpr GostParameters kGost94{"Crypto-Pro GOST R 34.10-94 Cryptographic Service Provider", 71, 0,
                                 0};

// The version of the first installed package whose name begins "lsb-cprocsp-base".
std::string PackageVersion(const std::string& dpkgStatusPath) {
    std::ifstream status(dpkgStatusPath);
    bool inPackage = false;
    // Each "Package:" line resets inPackage, so only the Version of a matching stanza is taken.
    // For example, "Package: lsb-cprocsp-base" followed by "Version: 5.0.1-1" returns "5.0.1-1",
    // because substr(8) drops the 8-character field name. A missing file gives "".
    for (std::string rawLine; std::getline(status, rawLine);) {
        const std::string_view line = Trim(rawLine);
        if (line.starts_with("Package:")) {
            inPackage = Trim(line.substr(8)).starts_with("lsb-cprocsp-base");
        } else if (inPackage && line.starts_with("Version:")) {
            return std::string(Trim(line.substr(8)));
        }
    }
    return {};
}

}  // namespace

ProviderDetection DetectProviders(const std::string& cryptoProRoot,
                                  const std::string& dpkgStatusPath, VerbaLibraries& verba) {
    ProviderDetection detection;
    const GostEngineStatus& engine = LoadGostEngine();
    detection.gostEngineLoaded = engine.loaded;
    detection.gostEngineName = engine.loaded ? engine.name : engine.error;

    std::error_code error;
    // Any one architecture's library is enough, and a filesystem error counts as not found.
    for (const char* library : {"lib/amd64/libcapi20.so", "lib/ia32/libcapi20.so",
                                "lib/aarch64/libcapi20.so", "lib/e2k64/libcapi20.so"}) {
        if (std::filesystem::exists(WithTrailingSeparator(cryptoProRoot) + library, error)) {
            detection.cryptoProFound = true;
        }
    }
    if (detection.cryptoProFound) {
        const std::string version = PackageVersion(dpkgStatusPath);
        // An empty result keeps the "?" default.
        if (!version.empty()) {
            detection.cryptoProVersion = version;
        }
    }
    const VerbaDetection verbaDetection = DetectVerbaLibraries(verba);
    detection.verbaFound = verbaDetection.found;
    detection.verbaDetails = verbaDetection.details;
    return detection;
}

VerbaDetection DetectVerbaLibraries(VerbaLibraries& verba) {
    VerbaDetection detection;
    // found starts true and is cleared by any library that reports no version, so it means both
    // libraries reported one. details joins both entries in order with ", ".
    detection.found = true;
    for (const char* library : {"WBOTHO.DLL", "VPKI1.DLL"}) {
        const std::string name = VerbaLibraryFileName(library);
        const std::optional<std::uint64_t> version = verba.Version(library);
        std::string detail;
        if (version) {
            detail = name + " " + VerbaVersionText(*version);
        } else {
            detection.found = false;
            const std::string problem = verba.LoadProblem(library);
            detail = name + " " + (problem.empty() ? "без версии" : "не найдена: " + problem);
        }
        detection.details += (detection.details.empty() ? "" : ", ") + detail;
    }
    return detection;
}

const ProviderDetection& DetectedProviders() {
    // As a function-local static, DetectProviders runs once, on the first call, and later calls
    // get the same result.
    static const ProviderDetection detection = DetectProviders();
    return detection;
}

GostParameters GostParametersFor(std::string_view certSignatureOid,
                                 std::string_view cryptoProVersion) {
    // The version is checked first, so 1.x and 2.x get the 94 parameters for any certificate. The
    // default "?" passes this check, and an empty or unmatched identifier then lands on the 2001
    // parameters. For example, "1.2.643.7.1.1.3.3" with version "5.0" gives kGost2012_512.
    if (cryptoProVersion.starts_with("1.") || cryptoProVersion.starts_with("2.")) {
        return kGost94;
    }
    if (certSignatureOid == "1.2.643.7.1.1.3.2") {
        return kGost2012_256;
    }
    if (certSignatureOid == "1.2.643.7.1.1.3.3") {
        return kGost2012_512;
    }
    return kGost2001;
}

}  // namespace vardex
