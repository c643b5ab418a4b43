/*
 * Feeds arbitrary bytes as DER to the certificate-info filler and, when OpenSSL parses them as an
 * X509 certificate, to the subject, issuer, attribute and serial helpers, so the sanitizers see
 * what each one reads.
 */
#include "crypto/cert_info.h"
#include "crypto/dn_names.h"
#include "fuzz_pieces.h"

#include <openssl/x509.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, size_t size) {
    const std::string_view der = vardex::fuzz::AsText(bytes, size);
    vardex::CertInfoRecord record;
    vardex::FillCertInfo(der, 0xFFFFFFFF, record);
    vardex::ReleaseCertInfo(record);

    // d2i_X509 moves the pointer it is given past what it consumed, so a copy is passed and bytes
    // stays put.
    const unsigned char* at = bytes;
    X509* cert = d2i_X509(nullptr, &at, long(size));
    if (cert != nullptr) {
        vardex::ComposeSubjectText(cert);
        vardex::ComposeIssuerText(cert);
        for (const char* key : {"CN", "O", "INN", "E", "1.2.643.100.1"}) {
            vardex::SubjectAttribute(cert, key);
        }
        vardex::CertSerialBytes(cert);
        X509_free(cert);
    }
    return 0;
}
