#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vardex {

// Who signed, as the signer's certificate tells it.
struct SignerFacts {
    std::string organisation;  // O, else CN
    std::string commonName;
    std::string ogrn;
    std::string inn;             // INN of a legal entity, else the older INN
    std::string serial;          // upper-case hexadecimal
    std::int64_t notBefore = 0;  // seconds since 1970 UTC
    std::int64_t notAfter = 0;
    std::optional<std::int64_t> signingTime;  // the signed attribute, when there is one
    std::string
        algorithm;  // the signature's, e.g. "GOST R 34.10-2012 with GOST R 34.11-2012 (256 bit)"
};

// What a signature must satisfy beyond matching the content.
struct SignatureTrust {
    // The OGRN the signer's certificate must carry; empty: any signer.
    std::string requiredOgrn;
    // PEM certificates the signer's chain must lead to; empty: the chain is not checked.
    std::string rootsFile;
    // The moment to judge the certificates at when the signature carries no signing time
    // (the dump's own update time); without either, the chain is judged at no time at all.
    std::optional<std::int64_t> fallbackTime;
};

struct SignatureVerdict {
    bool verified = false;
    std::string problem;  // Russian, when not verified
    std::optional<SignerFacts> signer;
    // The moment the certificates were judged at, when there was one.
    std::optional<std::int64_t> judgedAt;
};

// Hands out the signed content piece by piece: fills up to `size` bytes, returns how many,
// 0 at the end. Throws to stop the verification (an unreadable archive).
using ContentReader = std::function<std::size_t(char* buffer, std::size_t size)>;

// Verifies a detached CMS SignedData (DER, the signer's certificate inside) over content
// that is read once, piece by piece, so that a content of hundreds of megabytes is checked
// in bounded memory. The content must match the signature, the signer must carry the
// required OGRN, and with roots its chain must verify to them at the signing time (else at
// the fallback time), never at today's date: a signature of years ago stays good. Throws
// nothing for a bad signature (the verdict says why); what `content` throws goes through.
SignatureVerdict VerifyDetachedSignature(std::string_view signatureDer,
                                         const ContentReader& content, const SignatureTrust& trust);

}  // namespace vardex
