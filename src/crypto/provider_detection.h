#pragma once

#include "crypto/verba_library.h"

#include <string>
#include <string_view>

namespace vardex {

// What the machine offers for GOST signing, looked at once when the program starts.
struct ProviderDetection {
    bool gostEngineLoaded = false;
    std::string gostEngineName;  // the engine's description; its error when not loaded
    bool cryptoProFound = false;
    std::string cryptoProVersion = "?";  // "?" when not known
    // The Verba-OW key and PKI libraries load and tell their versions.
    bool verbaFound = false;
    // "libwbotho.so 6.1.2.42, libvpki1.so 3.2.218.0"; when not found, why.
    std::string verbaDetails;
};

// Looks at the GOST engine of OpenSSL, at CryptoPro CSP for Linux under the folder (its
// version from the package database when it is there) and at the Verba-OW libraries.
ProviderDetection DetectProviders(const std::string& cryptoProRoot = "/opt/cprocsp",
                                  const std::string& dpkgStatusPath = "/var/lib/dpkg/status",
                                  VerbaLibraries& verba = ProcessVerbaLibraries());

// Only the Verba-OW part of the detection, looked at anew.
struct VerbaDetection {
    bool found = false;
    std::string details;
};
VerbaDetection DetectVerbaLibraries(VerbaLibraries& verba);

// The start-up detection, made at the first call (after the Verba folder of the
// settings is known).
const ProviderDetection& DetectedProviders();

// CryptoPro's provider for keys of a certificate, chosen by the algorithm with which the
// certificate was signed.
struct GostParameters {
    std::string_view providerName;
    int providerType = 0;
    unsigned ephemeralAlgorithm = 0;
    unsigned exportAlgorithm = 0;
};
// An empty identifier means no certificate. Versions 1.x and 2.x have only the old
// GOST R 34.10-94 provider.
GostParameters GostParametersFor(std::string_view certSignatureOid,
                                 std::string_view cryptoProVersion);

}  // namespace vardex
