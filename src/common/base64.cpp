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
    for (const char c : piece) {
        if (m_finished) {
            return;
        }
        if (c == '=') {
            if (m_count == 2) {
                out += static_cast<char>(m_group[0] << 2 | m_group[1] >> 4);
                m_finished = true;
            } else if (m_count == 3) {
                out += static_cast<char>(m_group[0] << 2 | m_group[1] >> 4);
                out += static_cast<char>((m_group[1] & 15) << 4 | m_group[2] >> 2);
                m_finished = true;
            }
            continue;
        }
        const unsigned char value = kValues[static_cast<unsigned char>(c)];
        if (value == kNotInAlphabet) {
            continue;
        }
        m_group[m_count++] = value;
        if (m_count == 4) {
            out += static_cast<char>(m_group[0] << 2 | m_group[1] >> 4);
            out += static_cast<char>((m_group[1] & 15) << 4 | m_group[2] >> 2);
            out += static_cast<char>((m_group[2] & 3) << 6 | m_group[3]);
            m_count = 0;
        }
    }
}

std::string Base64Decode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    Base64StreamDecoder decoder;
    decoder.feed(text, bytes);
    return bytes;
}

}  // namespace vardex
