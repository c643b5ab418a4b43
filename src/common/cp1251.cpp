/*
 * Converts text between UTF-8 and Windows-1251 through iconv. Each public function returns pure
 * ASCII input unchanged and otherwise calls Convert. Convert runs iconv through a fixed buffer. On
 * a sequence it cannot convert, it either puts a question mark in its place and skips past it, or
 * throws a Cp1251Error whose message gives the character or byte and its position in characters.
 */
#include "common/cp1251.h"

#include "common/text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <stdexcept>

namespace vardex {
namespace {

// Decodes one well-formed UTF-8 sequence: the lead byte keeps the bits below its length prefix,
// and each continuation byte adds its low six bits. Example: bytes D0 96 give 0xD0 & 0x1F = 0x10,
// then (0x10 << 6) | 0x16 = 0x416.
unsigned CodePointOf(std::string_view sequence) {
    const auto lead = static_cast<unsigned char>(sequence[0]);
    unsigned code = sequence.size() == 1 ? lead : lead & (0x7F >> sequence.size());
    for (size_t i = 1; i < sequence.size(); ++i) {
        code = (code << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
    }
    return code;
}

[[noreturn]] void ThrowNotCp1251(std::string_view input, size_t offset) {
    // The position counts the characters before the failing byte and starts at 1, so a failure at
    // the first character reports 1.
    const std::string position = std::to_string(Utf8Length(input.substr(0, offset)) + 1);
    const std::string_view rest = input.substr(offset);
    char code[16];
    // A nonzero well-formed length means a whole character stands here, and the message names it
    // with its code point; zero means the first byte is shown in hex instead.
    if (const size_t length = Utf8WellFormedLength(rest)) {
        std::snprintf(code, sizeof code, "U+%04X", CodePointOf(rest.substr(0, length)));
        throw Cp1251Error("символ «" + std::string(rest.substr(0, length)) + "» (" + code +
                          ") в позиции " + position + " нельзя записать в кодировке Windows-1251");
    }
    std::snprintf(code, sizeof code, "0x%02X", static_cast<unsigned char>(rest[0]));
    throw Cp1251Error(std::string("недопустимый байт UTF-8 ") + code + " в позиции " + position);
}

enum class OnUnconvertible { Replace, Throw };

// Converts with iconv. Every unconvertible input sequence is either replaced with "?"
// (and conversion goes on after it) or thrown as Cp1251Error.
std::string Convert(const char* to, const char* from, std::string_view input, bool utf8Input,
                    OnUnconvertible policy) {
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1)) {
        throw std::runtime_error(std::string("iconv не поддерживает ") + from + " -> " + to);
    }
    std::string out;
    out.reserve(input.size() * 2);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char buffer[4096];
    // Each pass fills at most the 4096-byte buffer. E2BIG only means the buffer is full, so its
    // contents are appended and the loop goes on.
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, size_t(outPtr - buffer));
        if (rc == size_t(-1) && errno != E2BIG) {
            // EILSEQ or EINVAL: a character with no form in the target, or malformed input.
            const size_t offset = size_t(in - input.data());
            if (policy == OnUnconvertible::Throw) {
                iconv_close(cd);
                ThrowNotCp1251(input, offset);
            }
            // A whole character is skipped, a malformed byte alone, so that the text after
            // it is kept.
            const size_t skip =
                utf8Input ? std::max<size_t>(Utf8WellFormedLength(input.substr(offset)), 1) : 1;
            in += skip;
            inLeft -= skip;
            out.push_back('?');
            // Resets iconv's conversion state after the skip, before conversion resumes.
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
    return Convert("UTF-8", "WINDOWS-1251", cp1251, false, OnUnconvertible::Replace);
}

std::string Utf8ToCp1251(std::string_view utf8) {
    if (IsAscii(utf8)) {
        return std::string(utf8);
    }
    return Convert("WINDOWS-1251", "UTF-8", utf8, true, OnUnconvertible::Replace);
}

std::string Utf8ToCp1251Exact(std::string_view utf8) {
    if (IsAscii(utf8)) {
        return std::string(utf8);
    }
    return Convert("WINDOWS-1251", "UTF-8", utf8, true, OnUnconvertible::Throw);
}

}  // namespace vardex
