/*
 * Upper-cases a UTF-8 copy in place: ASCII letters lose 0x20, and each two-byte lower-case
 * Cyrillic letter becomes its capital, also two bytes, so the length never changes.
 */
#include "log/letter_case.h"

namespace vardex {

void ToUpperCyrillic(std::string_view utf8, std::string& out) {
    out.assign(utf8);
    for (size_t i = 0; i < out.size(); ++i) {
        const auto byte = static_cast<unsigned char>(out[i]);
        if (byte >= 'a' && byte <= 'z') {
            out[i] = char(byte - ('a' - 'A'));
            continue;
        }
        // A byte at the very end has no second byte to pair with, so nothing after it can change.
        if (i + 1 >= out.size()) {
            break;
        }
        const auto next = static_cast<unsigned char>(out[i + 1]);
        if (byte == 0xD0 && next >= 0xB0 && next <= 0xBF) {
            // а..п (U+0430..U+043F) to А..П (U+0410..U+041F)
            out[i + 1] = char(next - 0x20);
            // Skips the second byte so it is never read as a lead byte.
            ++i;
        } else if (byte == 0xD1 && next >= 0x80 && next <= 0x8F) {
            // р..я (U+0440..U+044F) to Р..Я (U+0420..U+042F)
            out[i] = char(0xD0);
            // Example: р is D1 80 and Р is D0 A0, so the lead becomes D0 and 0x80 + 0x20 gives
            // 0xA0.
            out[i + 1] = char(next + 0x20);
            ++i;
        } else if (byte == 0xD1 && next >= 0x90 && next <= 0x9F) {
            // ѐ..џ with ё, і, ї, є, ў (U+0450..U+045F) to U+0400..U+040F
            out[i] = char(0xD0);
            out[i + 1] = char(next - 0x10);
            ++i;
        } else if (byte == 0xD2 && next == 0x91) {
            // ґ to Ґ
            out[i + 1] = char(0x90);
            ++i;
        }
    }
}

std::string ToUpperCyrillic(std::string_view utf8) {
    std::string out;
    ToUpperCyrillic(utf8, out);
    return out;
}

}  // namespace vardex
