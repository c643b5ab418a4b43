#include "update/package_digest.h"

#include <openssl/evp.h>

#include <cctype>
#include <stdexcept>

namespace vardex {

constexpr size_t kDigestDigits = 64;

struct Sha256Digest::Context {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ~Context() { EVP_MD_CTX_free(ctx); }
};

Sha256Digest::Sha256Digest() : m_context(std::make_unique<Context>()) {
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
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_DigestFinal_ex(m_context->ctx, digest, &size) != 1) {
        throw std::runtime_error("Не удалось вычислить контрольную сумму SHA-256");
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int n = 0; n < size; ++n) {
        hex += kHex[digest[n] >> 4];
        hex += kHex[digest[n] & 0x0F];
    }
    return hex;
}

std::string PublishedDigest(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    std::string digest;
    for (size_t n = 0; n < kDigestDigits && n < text.size(); ++n) {
        const auto c = static_cast<unsigned char>(text[n]);
        if (!std::isxdigit(c)) {
            break;
        }
        digest += char(std::tolower(c));
    }
    if (digest.size() != kDigestDigits) {
        throw std::runtime_error(
            "Опубликованная контрольная сумма пакета обновления не прочитана: ожидались 64 "
            "шестнадцатеричные цифры SHA-256");
    }
    return digest;
}

}  // namespace vardex
