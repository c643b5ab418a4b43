#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace vardex {

// SHA-256 of data that arrives in pieces.
class Sha256Digest {
public:
    Sha256Digest();
    ~Sha256Digest();
    Sha256Digest(const Sha256Digest&) = delete;
    Sha256Digest& operator=(const Sha256Digest&) = delete;

    void add(std::string_view piece);
    // 64 lower-case hexadecimal digits; the digest takes no more data afterwards.
    std::string finishHex();

private:
    struct Context;
    std::unique_ptr<Context> m_context;
};

// The published digest of a ".sha256" file, in lower case: exactly 64 hexadecimal digits
// in either case, alone or followed by blanks and a file name as sha256sum writes it
// ("<digest>  name", "<digest> *name"), with or without a line break at the end. Throws
// std::runtime_error for anything else.
std::string PublishedDigest(std::string_view text);

}  // namespace vardex
