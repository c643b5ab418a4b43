/*
 * Builds the tray icon's tooltip: the status, or the product title when the status is empty, plus
 * a notice naming the updates found, cut to 127 UTF-8 characters.
 */
#include "app/tray_tip.h"

#include "common/product.h"

namespace vardex {
namespace {

constexpr size_t kTipCharacters = 127;

// The first `count` characters of a UTF-8 text.
std::string FirstCharacters(const std::string& text, size_t count) {
    size_t characters = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes have the form 10xxxxxx, so only lead bytes are counted and a
        // multibyte character is never split.
        const bool startsCharacter = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        // For "абв" and a count of 2, the lead bytes sit at 0, 2 and 4; at i=4 the count reaches
        // 2, and "аб" (4 bytes) is returned.
        if (startsCharacter && characters++ == count) {
            return text.substr(0, i);
        }
    }
    return text;
}

}  // namespace

std::string TrayTipText(const std::string& status, bool programUpdate, bool memoUpdate) {
    std::string tip = status.empty() ? kProductTitle : status;
    if (programUpdate || memoUpdate) {
        std::string found;
        if (programUpdate) {
            found = "программа";
        }
        if (memoUpdate) {
            found += found.empty() ? "памятка оператору" : ", памятка оператору";
        }
        // Each "\r\n" counts as two characters toward the limit.
        tip += "\r\nОбнаружены обновления: " + found + ".\r\nОткройте окно настройки программы!";
    }
    return FirstCharacters(tip, kTipCharacters);
}

}  // namespace vardex
