/*
 * Computes SHA-256 incrementally through OpenSSL's EVP interface, and parses a published
 * sha256sum-style line into a lower-case digest that can be compared with the computed one. A
 * Sha256Digest is constructed, fed through add in any number of pieces, then finished once with
 * finishHex. Its EVP context sits in a private Context that frees it when the digest object is
 * destroyed. PublishedDigest accepts only 64 hex digits followed by nothing or by a well-formed
 * file-name part.
 */
#include "update/package_digest.h"

#include "common/text.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace vardex {

// SHA-256 yields 32 bytes, and each byte is written as two hex digits.
constexpr size_t kDigestDigits = 64;

struct Sha256Digest::Context {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(ctx); }
};

Sha256Digest::Sha256Digest() : m_context(std::make_unique<Context>()) {
    // EVP_MD_CTX_new can return null, so allocation and initialisation failures both raise the
    // same error here.
    if (!m_context->ctx || EVP_DigestInit_ex(m_context->ctx, EVP_sha256(), nullptr) != 1) {
        throw std::runtime_error("Не удалось начать вычисление контрольной суммы SHA-256");
    }
}

Sha256Digest::~Sha256Digest() = default;

void Sha256Digest::add(std::string_view piece) {
    if (EVP_DigestUpdate(m_context->ctx, piece.data(), piece.size()) != 1) {
        throw std::runtime_error("Не удалось вычислить контрольную сумму SHA-256");
    }
}

std::string Sha256Digest::finishHex() {
    // EVP_MAX_MD_SIZE fits any digest; size receives the real length, 32 for SHA-256, which gives
    // 64 digits.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(m_context->ctx, digest, &size) != 1) {
        throw std::runtime_error("Не удалось вычислить контрольную сумму SHA-256");
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int n = 0; n < size; ++n) {
        // High nibble first, so the byte 0xA7 becomes "a7".
        hex += kHex[digest[n] >> 4];
        hex += kHex[digest[n] & 0x0F];
    }
    return hex;
}

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

bool IsControl(char c) {
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

// What may follow the digits: nothing, or blanks and a file name, the name marked
// binary with "*" or not ("<digest>  name", "<digest> *name").
bool IsFileNamePart(std::string_view rest) {
    if (rest.empty()) {
        return true;
    }
    if (!IsBlank(rest.front())) {
        return false;
    }
    // Any run of spaces and tabs is skipped, so "<digest>\t\tname" is accepted too.
    while (!rest.empty() && IsBlank(rest.front())) {
        rest.remove_prefix(1);
    }
    if (rest.starts_with('*')) {
        rest.remove_prefix(1);
    }
    // A name that is only "*", or that holds a control character such as a second line break, is
    // rejected.
    return !rest.empty() && std::none_of(rest.begin(), rest.end(), IsControl);
}

}  // namespace

std::string PublishedDigest(std::string_view text) {
    if (text.ends_with('\n')) {
        // Only one trailing line break is removed; with "\n\n" at the end, the remaining "\n"
        // starts the name part and fails the blank check.
        text.remove_suffix(text.ends_with("\r\n") ? 2 : 1);
    }
    const std::string_view digits = text.substr(0, kDigestDigits);
    const bool readable =
        digits.size() == kDigestDigits &&
        std::all_of(digits.begin(), digits.end(),
                    [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }) &&
        IsFileNamePart(text.substr(kDigestDigits));
    if (!readable) {
        throw std::runtime_error(
            "Опубликованная контрольная сумма пакета обновления не прочитана: ожидались 64 "
            "шестнадцатеричные цифры SHA-256");
    }
    // Upper-case digits are accepted and lowered so that the digest compares equal to finishHex's
    // lower-case output.
    return ToLowerAscii(digits);
}

}  // namespace vardex
