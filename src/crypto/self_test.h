#pragma once

#include <string>

namespace vardex {

struct CryptoSelfTest {
    bool passed = false;
    std::string message;  // for the operator, in Russian; empty when passed
};

// Signs a fixed text with a throw-away GOST key and checks the signature, once per
// process, so that a missing or broken GOST engine is reported once and clearly at
// start instead of at the first request.
const CryptoSelfTest& RunCryptoSelfTest();

}  // namespace vardex
