#pragma once

#include <openssl/asn1.h>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vardex {

// Which fields GetCertInfo fills.
namespace cert_info {
inline constexpr std::uint32_t Serial = 0x1;
inline constexpr std::uint32_t Issuer = 0x2;
inline constexpr std::uint32_t Subject = 0x4;
inline constexpr std::uint32_t NotBefore = 0x20;
inline constexpr std::uint32_t NotAfter = 0x40;
inline constexpr std::uint32_t KeyUsage = 0x80;
inline constexpr std::uint32_t IssuerAltName = 0x100;
inline constexpr std::uint32_t SubjectAltName = 0x200;
inline constexpr std::uint32_t EnhancedKeyUsage = 0x400;
inline constexpr std::uint32_t Policies = 0x800;
inline constexpr std::uint32_t KeyPeriod = 0x2000;
inline constexpr std::uint32_t KeyPeriodAlso = 0x4000;
inline constexpr std::uint32_t VendorKey = 0x8000;
inline constexpr std::uint32_t Encoded = 0x10000;
inline constexpr std::uint32_t Thumbprint = 0x20000;
inline constexpr std::uint32_t SignatureAlgorithm = 0x40000;
// What the registry exchange asks for: serial, subject, not after, key usage period.
inline constexpr std::uint32_t ForSigning = 0x4045;
}  // namespace cert_info

// Key usage bits of CertInfoRecord::keyUsage.
namespace key_usage {
inline constexpr std::uint32_t DigitalSignature = 1;
inline constexpr std::uint32_t NonRepudiation = 2;
inline constexpr std::uint32_t KeyEncipherment = 4;
inline constexpr std::uint32_t DataEncipherment = 8;
inline constexpr std::uint32_t KeyAgreement = 16;
inline constexpr std::uint32_t CertSigning = 32;
inline constexpr std::uint32_t CrlSigning = 64;
}  // namespace key_usage

// What a certificate manager tells about one certificate. Texts are UTF-8. Times are
// seconds since 1970-01-01 00:00:00 UTC, kept in 64 bits so that certificates ending
// after 2038 read right.
struct CertInfoRecord {
    std::uint32_t mask = 0;  // the fields filled; 0 when the certificate did not decode
    std::string issuer;
    std::string serial;  // colon form: "01:0A:FF"
    std::string subject;
    std::string signatureAlgorithm;  // dotted identifier of the issuer's signature
    std::int64_t notBefore = 0;
    std::int64_t notAfter = 0;
    std::uint32_t keyUsage = 0;
    std::int64_t keyNotBefore = 0;  // private-key usage period; 0 when absent
    std::int64_t keyNotAfter = 0;
    // Organisation, registered address, surname, business category from the other-name
    // entries of the alternative names.
    std::array<std::string, 4> issuerAltNameParts;
    std::array<std::string, 4> subjectAltNameParts;
    std::string vendorKeyText;
    std::vector<std::string> policies;
    std::vector<std::string> enhancedUsages;
    std::string encoded;     // only filled by managers whose library hands it out
    std::string thumbprint;  // SHA-1, raw bytes
};

// An ASN.1 time as seconds since 1970 UTC; 0 when there is none or it does not decode.
std::int64_t AsnTimeToUnix(const ASN1_TIME* time);

// Fills the record from a certificate DER by the mask; an undecodable DER gives a
// record with mask 0 and nothing else.
void FillCertInfo(std::string_view der, std::uint32_t mask, CertInfoRecord& record);

// Empties the record.
void ReleaseCertInfo(CertInfoRecord& record);

}  // namespace vardex
