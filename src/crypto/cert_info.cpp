/*
 * Reads a DER certificate with OpenSSL into a CertInfoRecord, filling only the fields whose bits
 * the caller's mask sets. Helpers turn OpenSSL data into the record's forms: identifiers as dotted
 * text, ASN.1 strings as UTF-8, times as Unix seconds, and key-usage bits into the key_usage
 * numbering. FillAltNameParts walks an alternative-name extension for four other-name parts. Each
 * extension structure decoded here is freed before its step ends.
 */
#include "crypto/cert_info.h"

#include "crypto/dn_names.h"
#include "crypto/openssl_ptr.h"

#include <openssl/asn1.h>
#include <openssl/objects.h>
#include <openssl/sha.h>

#include <ctime>
#include <utility>

namespace vardex {
namespace {

std::string ObjectText(const ASN1_OBJECT* object) {
    char buffer[128];
    // The final 1 asks for the numeric dotted form rather than a name. A failure, or a text too
    // long for the 128-byte buffer, gives an empty string rather than a cut-off one.
    const int length = OBJ_obj2txt(buffer, sizeof buffer, object, 1);
    return length > 0 && length < static_cast<int>(sizeof buffer) ? std::string(buffer)
                                                                  : std::string();
}

std::string StringText(const ASN1_STRING* value) {
    unsigned char* utf8 = nullptr;
    // ASN1_STRING_to_UTF8 allocates the converted text and returns its length, negative on
    // failure; copying it into a std::string lets the buffer be freed at once.
    const int length = ASN1_STRING_to_UTF8(&utf8, value);
    if (length < 0) {
        return {};
    }
    std::string text(reinterpret_cast<char*>(utf8), static_cast<size_t>(length));
    OPENSSL_free(utf8);
    return text;
}

// Other-name entries of an alternative name: organisation, registered address, surname,
// business category.
void FillAltNameParts(X509* cert, int nid, std::array<std::string, 4>& parts) {
    auto* names = static_cast<GENERAL_NAMES*>(X509_get_ext_d2i(cert, nid, nullptr, nullptr));
    if (!names) {
        return;
    }
    static constexpr const char* kPartOids[] = {"2.5.4.10", "2.5.4.26", "2.5.4.4", "2.5.4.15"};
    for (int i = 0; i < sk_GENERAL_NAME_num(names); ++i) {
        const GENERAL_NAME* name = sk_GENERAL_NAME_value(names, i);
        if (name->type != GEN_OTHERNAME || !name->d.otherName->value) {
            continue;
        }
        const std::string oid = ObjectText(name->d.otherName->type_id);
        const ASN1_TYPE* value = name->d.otherName->value;
        // For these three types the value union holds no ASN.1 string, so reading asn1_string
        // would be invalid; they are skipped.
        if (value->type == V_ASN1_OBJECT || value->type == V_ASN1_NULL ||
            value->type == V_ASN1_BOOLEAN) {
            continue;
        }
        for (size_t part = 0; part < 4; ++part) {
            if (oid == kPartOids[part]) {
                // A later entry with the same identifier overwrites an earlier one.
                parts[part] = StringText(value->value.asn1_string);
            }
        }
    }
    GENERAL_NAMES_free(names);
}

std::uint32_t MapKeyUsage(X509* cert) {
    const std::uint32_t bits = X509_get_key_usage(cert);
    // X509_get_key_usage returns UINT32_MAX when the certificate has no key usage extension, which
    // maps to no bits.
    if (bits == UINT32_MAX) {
        return 0;
    }
    constexpr std::pair<std::uint32_t, std::uint32_t> kBits[] = {
        {KU_DIGITAL_SIGNATURE, key_usage::DigitalSignature},
        {KU_NON_REPUDIATION, key_usage::NonRepudiation},
        {KU_KEY_ENCIPHERMENT, key_usage::KeyEncipherment},
        {KU_DATA_ENCIPHERMENT, key_usage::DataEncipherment},
        {KU_KEY_AGREEMENT, key_usage::KeyAgreement},
        {KU_KEY_CERT_SIGN, key_usage::CertSigning},
        {KU_CRL_SIGN, key_usage::CrlSigning},
    };
    std::uint32_t mapped = 0;
    // Translated bit by bit because OpenSSL's KU_ values differ from the key_usage numbering; for
    // example, KU_DIGITAL_SIGNATURE becomes 1.
    for (const auto& [openssl, ours] : kBits) {
        if (bits & openssl) {
            mapped |= ours;
        }
    }
    return mapped;
}

}  // namespace

std::int64_t AsnTimeToUnix(const ASN1_TIME* time) {
    std::tm parts{};
    if (!time || !ASN1_TIME_to_tm(time, &parts)) {
        return 0;
    }
    // timegm reads the broken-down fields as UTC, matching the record's convention.
    return static_cast<std::int64_t>(timegm(&parts));
}

void FillCertInfo(std::string_view der, std::uint32_t mask, CertInfoRecord& record) {
    // Reset first, so an undecodable DER leaves mask 0 and empty fields rather than data from an
    // earlier call.
    record = CertInfoRecord();
    X509Ptr cert = CertFromDer(der);
    if (!cert) {
        return;
    }
    X509* x = cert.get();
    // The mask is stored as requested, even when the certificate lacks an extension it names; such
    // fields keep their defaults.
    record.mask = mask;
    using namespace cert_info;
    if (mask & Serial) {
        // Serial bytes become plain hex, then the colon form; for example, bytes 01 0A FF give
        // "01:0A:FF".
        record.serial = SerialToColonHex(SerialToHex(CertSerialBytes(x)));
    }
    if (mask & NotBefore) {
        record.notBefore = AsnTimeToUnix(X509_get0_notBefore(x));
    }
    if (mask & NotAfter) {
        record.notAfter = AsnTimeToUnix(X509_get0_notAfter(x));
    }
    if (mask & Subject) {
        record.subject = ComposeSubjectText(x);
    }
    if (mask & Issuer) {
        record.issuer = ComposeIssuerText(x);
    }
    if (mask & Thumbprint) {
        unsigned char digest[SHA_DIGEST_LENGTH];
        unsigned int length = 0;
        if (X509_digest(x, EVP_sha1(), digest, &length)) {
            // SHA-1 gives SHA_DIGEST_LENGTH (20) raw bytes, stored as they are, not as hex.
            record.thumbprint.assign(reinterpret_cast<char*>(digest), length);
        }
    }
    if (mask & VendorKey) {
        ASN1_OBJECT* oid = OBJ_txt2obj("1.3.6.1.4.1.10244.4.3", 1);
        const int index = oid ? X509_get_ext_by_OBJ(x, oid, -1) : -1;
        ASN1_OBJECT_free(oid);
        if (index >= 0) {
            const ASN1_OCTET_STRING* value = X509_EXTENSION_get_data(X509_get_ext(x, index));
            const int length = ASN1_STRING_length(value);
            // Keeps only the last 12 bytes of the extension's raw value; a value of 12 bytes or
            // fewer leaves the text empty.
            if (length > 12) {
                record.vendorKeyText.assign(
                    reinterpret_cast<const char*>(ASN1_STRING_get0_data(value)) + length - 12, 12);
            }
        }
    }
    // Either bit asks for the period, and ForSigning (0x4045) carries KeyPeriodAlso (0x4000), not
    // KeyPeriod. An absent extension leaves both times at 0.
    if (mask & (KeyPeriod | KeyPeriodAlso)) {
        auto* period = static_cast<PKEY_USAGE_PERIOD*>(
            X509_get_ext_d2i(x, NID_private_key_usage_period, nullptr, nullptr));
        if (period) {
            record.keyNotBefore = AsnTimeToUnix(period->notBefore);
            record.keyNotAfter = AsnTimeToUnix(period->notAfter);
            PKEY_USAGE_PERIOD_free(period);
        }
    }
    if (mask & EnhancedKeyUsage) {
        auto* usages = static_cast<EXTENDED_KEY_USAGE*>(
            X509_get_ext_d2i(x, NID_ext_key_usage, nullptr, nullptr));
        if (usages) {
            const int count = sk_ASN1_OBJECT_num(usages);
            // More than 1024 identifiers lists none, but the stack is still freed below.
            if (count <= 1024) {
                for (int i = 0; i < count; ++i) {
                    record.enhancedUsages.push_back(ObjectText(sk_ASN1_OBJECT_value(usages, i)));
                }
            }
            sk_ASN1_OBJECT_pop_free(usages, ASN1_OBJECT_free);
        }
    }
    if (mask & KeyUsage) {
        record.keyUsage = MapKeyUsage(x);
    }
    if (mask & SignatureAlgorithm) {
        // Taken from the to-be-signed part, that is, the algorithm the issuer declares inside the
        // signed data.
        const X509_ALGOR* algorithm = X509_get0_tbs_sigalg(x);
        const ASN1_OBJECT* oid = nullptr;
        X509_ALGOR_get0(&oid, nullptr, nullptr, algorithm);
        record.signatureAlgorithm = ObjectText(oid);
    }
    if (mask & Policies) {
        auto* policies = static_cast<CERTIFICATEPOLICIES*>(
            X509_get_ext_d2i(x, NID_certificate_policies, nullptr, nullptr));
        if (policies) {
            for (int i = 0; i < sk_POLICYINFO_num(policies); ++i) {
                record.policies.push_back(ObjectText(sk_POLICYINFO_value(policies, i)->policyid));
            }
            CERTIFICATEPOLICIES_free(policies);
        }
    }
    if (mask & SubjectAltName) {
        FillAltNameParts(x, NID_subject_alt_name, record.subjectAltNameParts);
    }
    if (mask & IssuerAltName) {
        FillAltNameParts(x, NID_issuer_alt_name, record.issuerAltNameParts);
    }
}

void ReleaseCertInfo(CertInfoRecord& record) {
    record = CertInfoRecord();
}

}  // namespace vardex
