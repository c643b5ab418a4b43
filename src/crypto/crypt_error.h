#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace vardex {

// A failure that carries a 32-bit code beside its message.
class CodedError : public std::runtime_error {
public:
    CodedError(const std::string& message, std::uint32_t code = 0)
        : std::runtime_error(message), m_code(code) {}
    std::uint32_t code() const { return m_code; }

private:
    std::uint32_t m_code;
};

// A failed cryptographic call. The message carries OpenSSL's own reason; the code is
// the first error code OpenSSL queued (0 when it queued none).
class ECryptError : public CodedError {
public:
    using CodedError::CodedError;
};

// A failure of a certificate manager that is not a cryptographic call: a certificate
// not found, an operation the manager does not offer.
class VCERT_Error : public CodedError {
public:
    using CodedError::CodedError;
};

// The certificate to sign with, or its private key, is not in the stores the manager
// reads: the typical fault of a service whose certificate was put into a user's store.
class CertNotInStoreError : public VCERT_Error {
public:
    using VCERT_Error::VCERT_Error;
};

// Takes OpenSSL's queued errors (clearing the queue) and throws ECryptError with
// "<what>: <reasons>".
[[noreturn]] void ThrowCryptError(const std::string& what);

// OpenSSL's queued errors as one line, clearing the queue; empty when none.
std::string TakeOpenSslErrors();

}  // namespace vardex
