/*
 * Moves bytes between C++ strings and OpenSSL objects: read-only memory BIOs, the contents of a
 * memory BIO, and X509 certificates from and to DER.
 */
#include "crypto/openssl_ptr.h"

#include <climits>

namespace vardex {

BioPtr MemoryBio(std::string_view bytes) {
    // BIO_new_mem_buf takes an int length, so a larger input gives null rather than a truncated
    // buffer. The BIO reads the bytes in place, so they must outlive it.
    if (bytes.size() > INT_MAX) {
        return nullptr;
    }
    return BioPtr(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
}

std::string BioBytes(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? std::string(data, static_cast<size_t>(size)) : std::string();
}

X509Ptr CertFromDer(std::string_view der) {
    const auto* p = reinterpret_cast<const unsigned char*>(der.data());
    X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    // Trailing bytes after the certificate cause the whole input to be rejected.
    if (cert && p != reinterpret_cast<const unsigned char*>(der.data() + der.size())) {
        return nullptr;
    }
    return cert;
}

std::string CertToDer(X509* cert) {
    unsigned char* out = nullptr;
    const int length = i2d_X509(cert, &out);
    if (length <= 0) {
        return {};
    }
    std::string der(reinterpret_cast<char*>(out), static_cast<size_t>(length));
    OPENSSL_free(out);
    return der;
}

}  // namespace vardex
