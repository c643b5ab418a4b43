/*
 * Decodes Windows-1251 both for expat and for direct conversion, from one table of code points
 * derived once from Cp1251ToUtf8. The handler gives expat that table as a one-byte-per-character
 * map. Cp1251ToUtf8Into uses UTF-8 sequences built from the same table, so both paths produce the
 * same text, U+FFFD included.
 */
#include "registry/xml_cp1251.h"

#include "common/cp1251.h"
#include "common/text.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace vardex {
namespace {

constexpr int kReplacement = 0xFFFD;

// The code point of each byte; U+FFFD for the one byte Windows-1251 leaves undefined.
std::array<int, 256> MakeCodePoints() {
    // Bytes below 0x80 map to themselves. For the others, the converter's UTF-8 output is decoded:
    // the two bytes D0 90 give (0x10 << 6) | 0x10 = 0x410. Any other length, such as a one-byte
    // "?", gives U+FFFD.
    std::array<int, 256> codePoints{};
    for (int byte = 0; byte < 256; ++byte) {
        if (byte < 0x80) {
            codePoints[byte] = byte;
            continue;
        }
        const std::string utf8 = Cp1251ToUtf8(std::string(1, char(byte)));
        const auto* u = reinterpret_cast<const unsigned char*>(utf8.data());
        int codePoint = kReplacement;  // the converter's "?"
        if (utf8.size() == 2) {
            codePoint = (u[0] & 0x1F) << 6 | (u[1] & 0x3F);
        } else if (utf8.size() == 3) {
            codePoint = (u[0] & 0x0F) << 12 | (u[1] & 0x3F) << 6 | (u[2] & 0x3F);
        }
        codePoints[byte] = codePoint;
    }
    return codePoints;
}

const std::array<int, 256>& CodePoints() {
    // The table is built on first use, and C++ guarantees that this static is initialized only
    // once, even across threads.
    static const std::array<int, 256> codePoints = MakeCodePoints();
    return codePoints;
}

struct Utf8Sequence {
    // A fixed three bytes plus a length, so the converter can copy all three bytes without
    // branching.
    char bytes[kMaxUtf8PerCp1251];
    std::uint8_t size;
};

std::array<Utf8Sequence, 256> MakeSequences() {
    std::array<Utf8Sequence, 256> sequences{};
    for (int byte = 0; byte < 256; ++byte) {
        const int c = CodePoints()[byte];
        Utf8Sequence& s = sequences[byte];
        // Each code point is encoded back to UTF-8. Every entry is at most 0xFFFF, so three bytes
        // always suffice; U+FFFD becomes EF BF BD.
        if (c < 0x80) {
            s = {{char(c)}, 1};
        } else if (c < 0x800) {
            s = {{char(0xC0 | c >> 6), char(0x80 | (c & 0x3F))}, 2};
        } else {
            s = {{char(0xE0 | c >> 12), char(0x80 | (c >> 6 & 0x3F)), char(0x80 | (c & 0x3F))}, 3};
        }
    }
    return sequences;
}

}  // namespace

int Cp1251EncodingHandler(void*, const XML_Char* name, XML_Encoding* info) {
    // Any other name returns an error, so expat reports the encoding as unknown.
    if (!EqualsIgnoreCase(name, "windows-1251") && !EqualsIgnoreCase(name, "cp1251")) {
        return XML_STATUS_ERROR;
    }
    for (int byte = 0; byte < 256; ++byte) {
        info->map[byte] = CodePoints()[byte];
    }
    // Every map entry is a code point, so expat needs no convert callback.
    info->data = nullptr;
    info->convert = nullptr;
    info->release = nullptr;
    return XML_STATUS_OK;
}

bool DeclaresCp1251(std::string_view documentStart) {
    if (!documentStart.starts_with("<?xml")) {
        return false;
    }
    // Only the declaration up to "?>" is searched, or the whole text if there is no "?>". The
    // declaration <?xml version="1.0" encoding = 'CP1251'?> matches: spaces around "=" are
    // trimmed, either quote mark is accepted and letter case is ignored.
    const std::string_view declaration = documentStart.substr(0, documentStart.find("?>"));
    const size_t at = declaration.find("encoding");
    if (at == std::string_view::npos) {
        return false;
    }
    std::string_view rest = Trim(declaration.substr(at + std::strlen("encoding")));
    if (!rest.starts_with('=')) {
        return false;
    }
    rest = Trim(rest.substr(1));
    if (rest.empty() || (rest[0] != '"' && rest[0] != '\'')) {
        return false;
    }
    const size_t close = rest.find(rest[0], 1);
    if (close == std::string_view::npos) {
        return false;
    }
    const std::string_view name = rest.substr(1, close - 1);
    return EqualsIgnoreCase(name, "windows-1251") || EqualsIgnoreCase(name, "cp1251");
}

size_t Cp1251ToUtf8Into(std::string_view cp1251, char* out) {
    static const std::array<Utf8Sequence, 256> sequences = MakeSequences();
    char* const start = out;
    const char* in = cp1251.data();
    const char* const end = in + cp1251.size();
    while (in < end) {
        // Registry text is mostly ASCII: copy eight such bytes at a time.
        std::uint64_t word;
        // Eight bytes with no high bit set are ASCII and are copied as they are. Reading through
        // memcpy avoids unaligned access.
        if (end - in >= 8 && (std::memcpy(&word, in, 8), (word & 0x8080808080808080ULL) == 0)) {
            std::memcpy(out, in, 8);
            in += 8;
            out += 8;
            continue;
        }
        const Utf8Sequence& s = sequences[static_cast<unsigned char>(*in++)];
        // Three bytes are always copied, but out advances only by the sequence's size. This is why
        // out needs room for kMaxUtf8PerCp1251 bytes per input byte, the last byte included.
        std::memcpy(out, s.bytes, kMaxUtf8PerCp1251);
        out += s.size;
    }
    return size_t(out - start);
}

}  // namespace vardex
