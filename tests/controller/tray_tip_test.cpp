/*
 * Checks the tray tooltip text built from a status line and two flags: the status alone, the
 * product title when the status is empty, one announcement per flag plus a closing prompt, and the
 * cut to 127 characters.
 */
#include "controller/tray_tip.h"

#include "common/product.h"
#include "common/text.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

TEST(TrayTip, StatusThenAnnouncementsCutAt127Characters) {
    const std::string status = "Время до запроса кода: [T1: 0 00:09:50]";
    const struct {
        std::string status;
        bool program;
        bool memo;
        std::string expected;
    } cases[] = {
        {status, false, false, status},
        {"", false, false, kProductTitle},
        {"Ожидание", true, false,
         "Ожидание\r\nОбнаружены обновления: программа.\r\nОткройте окно настройки программы!"},
        {"Ожидание", false, true,
         "Ожидание\r\nОбнаружены обновления: памятка оператору.\r\nОткройте окно настройки "
         "программы!"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TrayTipText(c.status, c.program, c.memo), c.expected);
    }
    // Both announcements after a long status line: cut at 127 characters, never inside one.
    const std::string both = TrayTipText(status, true, true);
    // Utf8Length counts characters, not bytes; the Cyrillic text takes more than one byte per
    // character, so a byte count would differ.
    EXPECT_EQ(Utf8Length(both), 127u);
    // The prefix check shows the status stays whole and both flags are named on one line, joined
    // by a comma.
    EXPECT_TRUE(both.starts_with(status + "\r\nОбнаружены обновления: программа, памятка"));
}

}  // namespace
}  // namespace vardex
