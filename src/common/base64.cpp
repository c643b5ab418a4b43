/*
 * Base64 encoding and lenient, piecewise decoding with the standard alphabet. A 256-entry table
 * built at compile time maps each byte to its 6-bit value, or to kNotInAlphabet. Base64Decode is a
 * single feed of a Base64StreamDecoder, whose held group lets a group span pieces. The decoder has
 * a fast path that converts whole groups of four at once. It falls back to one character at a time
 * at padding, at skipped characters, or when a group is left open from the previous piece.
 */
#include "common/base64.h"

#include <array>

namespace vardex {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr unsigned char kNotInAlphabet = 0xFF;

constexpr std::array<unsigned char, 256> MakeValues() {
    std::array<unsigned char, 256> values{};
    values.fill(kNotInAlphabet);
    for (unsigned i = 0; i < 64; ++i) {
        values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<unsigned char>(i);
    }
    return values;
}

constexpr std::array<unsigned char, 256> kValues = MakeValues();

}  // namespace

std::string Base64Encode(std::string_view bytes) {
    std::string text;
    // Reserves four characters for every started group of three bytes; for example, 5 bytes
    // reserve 8.
    text.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 |
                           static_cast<unsigned char>(bytes[i + 1]) << 8 |
                           static_cast<unsigned char>(bytes[i + 2]);
        text += kAlphabet[v >> 18 & 63];
        text += kAlphabet[v >> 12 & 63];
        text += kAlphabet[v >> 6 & 63];
        text += kAlphabet[v & 63];
    }
    // Worked example for one leftover byte: 'M' (0x4D) gives v=0x4D0000, which yields the
    // characters T and Q, then "==".
    const size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) {
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        }
        text += kAlphabet[v >> 18 & 63];
        text += kAlphabet[v >> 12 & 63];
        text += rest == 2 ? kAlphabet[v >> 6 & 63] : '=';
        text += '=';
    }
    return text;
}

void Base64StreamDecoder::feed(std::string_view piece, std::string& out) {
    if (m_finished || piece.empty()) {
        return;
    }
    // Every group completed here, including one begun in an earlier piece, fits.
    const size_t start = out.size();
    // Each full group of four yields 3 bytes, and the extra group covers characters held from
    // earlier pieces. For example, 3 held plus 5 new make 2 groups, or 6 bytes, which equals
    // (5/4+1)*3.
    out.resize(start + (piece.size() / 4 + 1) * 3);
    auto* to = reinterpret_cast<unsigned char*>(out.data() + start);
    const auto* at = reinterpret_cast<const unsigned char*>(piece.data());
    const auto* const end = at + piece.size();
    while (at < end) {
        // The fast path starts only on a group boundary; characters already held must be completed
        // one at a time.
        if (m_count == 0) {
            // Whole groups of four alphabet characters, the bulk of any Base64 text.
            while (end - at >= 4) {
                const unsigned a = kValues[at[0]];
                const unsigned b = kValues[at[1]];
                const unsigned c = kValues[at[2]];
                const unsigned d = kValues[at[3]];
                // '=' and skipped characters both map to kNotInAlphabet, so any of them stops the
                // fast path and is handled by the slow loop.
                if (((a | b | c | d) & 0x80) != 0) {  // kNotInAlphabet has the bit
                    break;
                }
                const unsigned v = a << 18 | b << 12 | c << 6 | d;
                to[0] = static_cast<unsigned char>(v >> 16);
                to[1] = static_cast<unsigned char>(v >> 8);
                to[2] = static_cast<unsigned char>(v);
                to += 3;
                at += 4;
            }
            if (at == end) {
                break;
            }
        }
        const unsigned char c = *at++;
        if (c == '=') {
            // A '=' after 2 held values yields 1 byte, and after 3 held values 2 bytes. With 0 or
            // 1 held it changes nothing and decoding continues.
            if (m_count == 2) {
                *to++ = static_cast<unsigned char>(m_group[0] << 2 | m_group[1] >> 4);
                m_finished = true;
            } else if (m_count == 3) {
                *to++ = static_cast<unsigned char>(m_group[0] << 2 | m_group[1] >> 4);
                *to++ = static_cast<unsigned char>((m_group[1] & 15) << 4 | m_group[2] >> 2);
                m_finished = true;
            }
            if (m_finished) {
                break;
            }
            continue;
        }
        const unsigned char value = kValues[c];
        // Other bytes are dropped without disturbing the group being built.
        if (value == kNotInAlphabet) {
            continue;
        }
        m_group[m_count++] = value;
        if (m_count == 4) {
            *to++ = static_cast<unsigned char>(m_group[0] << 2 | m_group[1] >> 4);
            *to++ = static_cast<unsigned char>((m_group[1] & 15) << 4 | m_group[2] >> 2);
            *to++ = static_cast<unsigned char>((m_group[2] & 3) << 6 | m_group[3]);
            m_count = 0;
        }
    }
    // Shrinks out to the bytes actually written, dropping the unused part of the reservation.
    out.resize(size_t(to - reinterpret_cast<unsigned char*>(out.data())));
}

std::string Base64Decode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    Base64StreamDecoder decoder;
    decoder.feed(text, bytes);
    return bytes;
}

}  // namespace vardex
