/*
 * Turns OpenSSL's error queue into text and exceptions: TakeOpenSslErrors drains it into one line
 * joined by "; ", and ThrowCryptError builds an ECryptError from it.
 */
#include "crypto/crypt_error.h"

#include <openssl/err.h>

namespace vardex {

std::string TakeOpenSslErrors() {
    std::string text;
    char buffer[256];
    while (unsigned long code = ERR_get_error()) {
        ERR_error_string_n(code, buffer, sizeof buffer);
        if (!text.empty()) {
            text += "; ";
        }
        text += buffer;
    }
    return text;
}

void ThrowCryptError(const std::string& what) {
    // Peeked before TakeOpenSslErrors, which empties the queue and would leave 0 behind.
    const auto code = static_cast<std::uint32_t>(ERR_peek_error());
    const std::string reasons = TakeOpenSslErrors();
    throw ECryptError(reasons.empty() ? what : what + ": " + reasons, code);
}

}  // namespace vardex
