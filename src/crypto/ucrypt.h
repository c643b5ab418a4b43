#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "crypto/openssl_ptr.h"

namespace vardex {

// The digest a signature is made with, chosen by the algorithm with which the signer's
// certificate was itself signed: GOST R 34.11-2012 256 or 512 for the 2012 signature
// algorithms, GOST R 34.11-94 for every other. Returns the digest's dotted identifier
// for the certificate signature algorithm's dotted identifier.
std::string DigestOidForCertSignature(std::string_view certSignatureOid);

// A CMS SignedData (DER) over the data: binary content, no signed attributes, one
// signer, the signer's certificate included; without content when detached. Throws
// ECryptError with OpenSSL's reason.
class TEncodedSignedMessage {
public:
    TEncodedSignedMessage(std::string_view data, X509* cert, EVP_PKEY* key, bool detached);
    const std::string& encoded() const { return m_encoded; }

private:
    std::string m_encoded;
};

// A detached CMS signature opened for checking. Throws ECryptError when the bytes are
// not a SignedData.
class TDecodedDetachedSignature {
public:
    explicit TDecodedDetachedSignature(std::string_view signature);

    int signerCount() const;
    // DERs of the certificates the message carries, in its order.
    std::vector<std::string> certificates() const;
    // Signing time of signer i in seconds since 1970 UTC; 0 when it carries none.
    std::int64_t signingTime(int signer) const;
    // Dotted identifier of signer i's digest algorithm.
    std::string digestOid(int signer) const;
    // Whether every signer's signature holds over the data; the signer's certificate is
    // taken from the message. A signature that does not match gives false; any other
    // failure (no signer certificate, unknown algorithm) throws ECryptError.
    bool verify(std::string_view data) const;

private:
    CmsPtr m_cms;
};

// GOST R 34.11-94 digest of the data. Throws ECryptError naming the failing step.
class TCPHashMsg {
public:
    explicit TCPHashMsg(std::string_view data);
    const std::string& digest() const { return m_digest; }

private:
    std::string m_digest;
};

}  // namespace vardex
