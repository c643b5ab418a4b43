#include "common/cp1251.h"

#include <iconv.h>

#include <cerrno>
#include <stdexcept>

namespace vardex {
namespace {

// Converts with iconv, replacing every unconvertible input sequence with "?" and
// going on, so that no line of text is ever lost to a single odd byte.
std::string Convert(const char* to, const char* from, std::string_view input, size_t skipUnit) {
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) {
        throw std::runtime_error(std::string("iconv не поддерживает ") + from + " -> " + to);
    }
    std::string out;
    out.reserve(input.size() * 2);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char buffer[4096];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, size_t(outPtr - buffer));
        if (rc == size_t(-1) && errno != E2BIG) {
            // EILSEQ or EINVAL: skip the offending byte(s) and mark the gap.
            size_t skip = 1;
            if (skipUnit > 1) {
                const auto lead = static_cast<unsigned char>(*in);
                skip = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
                if (skip > inLeft) {
                    skip = inLeft;
                }
            }
            in += skip;
            inLeft -= skip;
            out.push_back('?');
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

bool IsAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            return false;
        }
    }
    return true;
}

}  // namespace

std::string Cp1251ToUtf8(std::string_view cp1251) {
    if (IsAscii(cp1251)) {
        return std::string(cp1251);
    }
    return Convert("UTF-8", "WINDOWS-1251", cp1251, 1);
}

std::string Utf8ToCp1251(std::string_view utf8) {
    if (IsAscii(utf8)) {
        return std::string(utf8);
    }
    return Convert("WINDOWS-1251", "UTF-8", utf8, 4);
}

}  // namespace vardex
