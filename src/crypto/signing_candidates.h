#pragma once

#include "crypto/cert_store.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vardex {

// A certificate that can sign requests: the store holds its private key.
struct SigningCandidate {
    std::string serial;  // hexadecimal without separators, as the serial field takes it
    std::string subject;
    std::int64_t notBefore = 0;  // seconds since 1970, UTC
    std::int64_t notAfter = 0;
    StoreKind store = StoreKind::User;
};

// The certificates with a private key of the user's store, then of the computer's. A
// store that cannot be found (no home folder) is passed over.
std::vector<SigningCandidate> ListSigningCandidates();

}  // namespace vardex
