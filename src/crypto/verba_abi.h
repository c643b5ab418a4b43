#pragma once

// The calls and records through which the program talks to the Verba-OW libraries,
// loaded at run time. The libraries that implement them and the program are built
// apart, so this header is the whole contract between them: plain C types, lengths as
// size_t, texts as zero-terminated UTF-8 strings owned by the library until the matching
// free call. Every call returns 0 on success, otherwise an error code that
// VCERT_GetErrorText explains.

#include <cstddef>
#include <cstdint>

extern "C" {

using VerbaCode = std::uint32_t;
using VerbaContext = void*;

namespace verba_code {
// The private key of the certificate is not loaded; loading it and signing again helps.
inline constexpr VerbaCode KeyNotLoaded = 0xE0700012;
}  // namespace verba_code

// Store-opening flags of VCERT_Initialize, by the manager's mode.
namespace verba_open {
inline constexpr std::uint32_t Mode0 = 0x21;
inline constexpr std::uint32_t Mode1 = 0xF0000021;
inline constexpr std::uint32_t Mode2 = 0xF00000A1;
}  // namespace verba_open

// Flags of VCERT_SignMem and VCERT_SignMem_ex.
namespace verba_sign {
inline constexpr std::uint32_t Detached = 2;
inline constexpr std::uint32_t Always = 8;
}  // namespace verba_sign

// What VCERT_FindCert looks for: `kind` 1 finds the user's own certificates; `mask`
// names the fields each found certificate comes with (the CertInfoRecord bits: 0x1
// serial, 0x8000 vendor key text, 0x10000 DER).
struct VerbaFindParams {
    std::uint32_t kind;
    std::uint8_t reserved[216];
    std::uint32_t mask;
};
static_assert(sizeof(VerbaFindParams) == 224);

inline constexpr std::uint32_t kVerbaFindOwn = 1;

struct VerbaFoundCert {
    const char* serial;   // "01:0A:FF"
    const char* keyText;  // the vendor key text: the name of the certificate's key
    const unsigned char* der;
    std::size_t derLength;
};

// The certificate information that VCERT_ParseCert fills by the mask (the bits of
// cert_info in cert_info.h); fields outside the mask stay zero. Times are seconds since
// 1970 UTC in 64 bits.
struct VerbaCertInfo {
    std::uint32_t mask;
    const char* issuer;
    const char* serial;
    const char* subject;
    const char* signatureAlgorithm;
    std::int64_t notBefore;
    std::int64_t notAfter;
    std::uint32_t keyUsage;
    std::int64_t keyNotBefore;
    std::int64_t keyNotAfter;
    const char* vendorKeyText;
    const unsigned char* encoded;
    std::size_t encodedLength;
    const unsigned char* thumbprint;
    std::size_t thumbprintLength;
};

struct VerbaSignedInfo {
    std::uint32_t signatureCount;
};

// A key name as GetDrvInfo reports the keys present: up to 32 characters.
struct VerbaKeyName {
    char name[33];
};
inline constexpr int kVerbaMaxKeysReported = 15;

// Each library tells its version as "major.minor.build.revision".
using VerbaLibraryVersionFn = const char* (*)();
inline constexpr const char* kVerbaVersionFunction = "verba_library_version";

// libvpki1.so
using VCERT_InitializeFn = VerbaCode (*)(const char* storeName, std::uint32_t flags,
                                         VerbaContext* context);
using VCERT_UninitializeFn = VerbaCode (*)(VerbaContext context);
using VCERT_FindCertFn = VerbaCode (*)(VerbaContext context, const VerbaFindParams* params,
                                       VerbaFoundCert** found, std::uint32_t* count);
using VCERT_FreeFindResultFn = VerbaCode (*)(VerbaContext context, VerbaFoundCert* found,
                                             std::uint32_t count);
using VCERT_ParseCertFn = VerbaCode (*)(VerbaContext context, const unsigned char* der,
                                        std::size_t derLength, std::uint32_t mask,
                                        VerbaCertInfo* info);
using VCERT_FreeCertFn = VerbaCode (*)(VerbaContext context, VerbaCertInfo* info);
// `existing` is an attached signature to add this one to, or null.
using VCERT_SignMemFn = VerbaCode (*)(VerbaContext context, std::uint32_t flags,
                                      const unsigned char* data, std::size_t dataLength,
                                      const unsigned char* existing, std::size_t existingLength,
                                      unsigned char** signature, std::size_t* signatureLength);
using VCERT_SignMemExFn = VerbaCode (*)(VerbaContext context, std::uint32_t flags,
                                        const unsigned char* signerDer, std::size_t signerLength,
                                        const unsigned char* data, std::size_t dataLength,
                                        const unsigned char* existing, std::size_t existingLength,
                                        unsigned char** signature, std::size_t* signatureLength);
using VCERT_SignedInfoMemFn = VerbaCode (*)(VerbaContext context, const unsigned char* data,
                                            std::size_t dataLength, VerbaSignedInfo** info);
using VCERT_FreeSignedInfoResultFn = VerbaCode (*)(VerbaContext context, VerbaSignedInfo* info);
using VCERT_FreeMemFn = VerbaCode (*)(void* buffer);
using VCERT_GetErrorTextFn = VerbaCode (*)(VerbaCode code, char* buffer, std::size_t size);

// libwbotho.so: the keys present, at most kVerbaMaxKeysReported; returns how many it
// wrote (0 or above the bound counts as none).
using GetDrvInfoFn = int (*)(VerbaKeyName* names);
// Loads a key from a folder; 0 on success.
using InitKeyFn = int (*)(const char* folder, const char* keyName);

// libvpki.so: the library's own certificate objects, to find a certificate's private key
// (0 when found).
using VerbaD2iX509Fn = void* (*)(void** out, const unsigned char** der, long length);
using VerbaFindPrivateKeyFn = int (*)(void* certificate);
using VerbaX509FreeFn = void (*)(void* certificate);

}  // extern "C"
