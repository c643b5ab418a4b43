/*
 * Converts a password to the letter form vardex.ini keeps, and back. Encoding converts the text to
 * Windows-1251, appends the MD5 hex of those bytes and spells each byte as two letters. Decoding
 * turns letter pairs back into bytes, splits off the last 32 characters as the digest and returns
 * the password only when its MD5 matches.
 */
#include "settings/stored_password.h"

#include "common/cp1251.h"

#include <openssl/evp.h>

#include <array>
#include <cstdio>

namespace vardex {
namespace {

// Lower-case hex of the MD5 of the bytes: 32 characters, two per digest byte. Empty when OpenSSL
// reports failure.
std::string Md5Hex(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_md5(), nullptr) != 1) {
        return {};
    }
    std::string hex;
    char pair[3];
    for (unsigned int i = 0; i < length; ++i) {
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

}  // namespace

std::string EncodeStoredPassword(std::string_view password) {
    const std::string bytes = Utf8ToCp1251Exact(password);
    const std::string plain = bytes + Md5Hex(bytes);
    std::string stored;
    stored.reserve(plain.size() * 2);
    for (const char c : plain) {
        const auto b = static_cast<unsigned char>(c);
        stored.push_back(char('A' + (b & 0x0F)));
        stored.push_back(char('A' + (b >> 4)));
    }
    return stored;
}

std::string DecodeStoredPassword(std::string_view stored) {
    std::string plain;
    plain.reserve(stored.size() / 2);
    // An odd last letter has no partner and is skipped by the i + 1 bound.
    for (size_t i = 0; i + 1 < stored.size(); i += 2) {
        const int low = static_cast<unsigned char>(stored[i]);
        const int high = static_cast<unsigned char>(stored[i + 1]);
        // Undoes the 'A' offsets: (low-65)+16*(high-65) is low+16*high-1105, and 1105 mod 256 is
        // 81. The pair B, E gives 66+1104-81=1089, masked to 65, the byte 0x41.
        plain.push_back(char((low + 16 * high - 81) & 0xFF));
    }
    // The last 32 characters are the hex digest, so a shorter or equal text holds no password in
    // front of it.
    if (plain.size() <= 32) {
        return {};
    }
    const std::string password = plain.substr(0, plain.size() - 32);
    if (Md5Hex(password) != std::string_view(plain).substr(plain.size() - 32)) {
        return {};
    }
    return Cp1251ToUtf8(password);
}

}  // namespace vardex
