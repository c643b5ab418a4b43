/*
 * Builds the tray tip from the status text and the two update flags, then cuts it to the tip's
 * size.
 */
#include "controller/tray_tip.h"

#include "common/product.h"
#include "common/text.h"

namespace vardex {
namespace {

constexpr size_t kTipCharacters = 127;

}  // namespace

std::string TrayTipText(const std::string& status, bool programUpdate, bool memoUpdate) {
    std::string tip = status.empty() ? kProductTitle : status;
    if (programUpdate || memoUpdate) {
        std::string found;
        if (programUpdate) {
            found = "программа";
        }
        if (memoUpdate) {
            // With both flags the list reads "программа, памятка оператору".
            found += found.empty() ? "памятка оператору" : ", памятка оператору";
        }
        tip += "\r\nОбнаружены обновления: " + found + ".\r\nОткройте окно настройки программы!";
    }
    // The status comes first, so a long status can push the update notice partly or wholly past
    // the cut.
    return std::string(Utf8Prefix(tip, kTipCharacters));
}

}  // namespace vardex
