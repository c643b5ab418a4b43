/*
 * Tests ordering and filtering of parsed log entries. EntryBefore compares two entries by a list
 * of sort keys, StampOrder builds that list for date-and-time order, and LogEntryMatcher applies a
 * filter made of text and inclusive date bounds. ToUpperCyrillic supplies the case folding. Each
 * test uses one five-entry fixture built by ParseWorkLog.
 */
#include "log/log_order.h"

#include "common/cp1251.h"
#include "log/letter_case.h"
#include "log/log_filter.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace vardex {
namespace {

using namespace std::chrono;

// Two entries share 10:00:00 of one day, one is older, one newer, one is undated.
std::vector<LogEntry> Entries() {
    return ParseWorkLog(Utf8ToCp1251("начало без даты\r\n"
                                     "2024-03-05 10:00:00 Второй в той же секунде\r\n"
                                     "2024-03-06 09:00:00 Новее всех\r\n"
                                     "2024-03-05 10:00:00 Третий в той же секунде\r\n"
                                     "2024-03-04 23:00:00 Старше всех\r\n"))
        .entries;
}

std::vector<std::size_t> SortedLines(std::vector<LogEntry> entries,
                                     const std::vector<LogSortKey>& keys) {
    std::sort(entries.begin(), entries.end(),
              [&](const LogEntry& a, const LogEntry& b) { return EntryBefore(a, b, keys); });
    std::vector<std::size_t> lines;
    for (const LogEntry& entry : entries) {
        lines.push_back(entry.line);
    }
    return lines;
}

TEST(LogOrderTest, StampOrdersBreakTiesByLineInTheirOwnDirection) {
    // Ascending order puts the undated row first and breaks the 1/3 tie by rising line. Descending
    // order reverses both, so 3 comes before 1 and the undated row comes last.
    EXPECT_EQ(SortedLines(Entries(), StampOrder(false)), (std::vector<std::size_t>{0, 4, 1, 3, 2}));
    EXPECT_EQ(SortedLines(Entries(), StampOrder(true)), (std::vector<std::size_t>{2, 3, 1, 4, 0}));
}

TEST(LogOrderTest, ChosenKeysApplyInTurnAndEqualRowsKeepFileOrder) {
    // Time alone, newest first: the two 10:00:00 rows stay in file order.
    EXPECT_EQ(SortedLines(Entries(), {{LogField::Time, true}}),
              (std::vector<std::size_t>{4, 1, 3, 2, 0}));
    EXPECT_EQ(SortedLines(Entries(), {{LogField::Text, false}}),
              (std::vector<std::size_t>{1, 2, 4, 3, 0}));
    EXPECT_EQ(SortedLines(Entries(), {{LogField::Date, true}, {LogField::Text, true}}),
              (std::vector<std::size_t>{2, 3, 1, 4, 0}));
}

TEST(LogFilterTest, TextIgnoresLetterCaseAndDatesIncludeBothEnds) {
    const std::vector<LogEntry> entries = Entries();
    const auto shown = [&](LogFilter filter) {
        const LogEntryMatcher matcher(std::move(filter));
        std::vector<std::size_t> lines;
        for (const LogEntry& entry : entries) {
            if (matcher.matches(entry)) {
                lines.push_back(entry.line);
            }
        }
        return lines;
    };
    const year_month_day march5 = 2024y / March / 5;
    // An empty filter shows every row, while any date bound drops the undated row 0. Both bounds
    // are inclusive: from 5 March gives 1, 2, 3, and up to 5 March gives 1, 3, 4.
    EXPECT_EQ(shown({}), (std::vector<std::size_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(shown({"В ТОЙ ЖЕ", {}, {}}), (std::vector<std::size_t>{1, 3}));
    EXPECT_EQ(shown({"всех", {}, {}}), (std::vector<std::size_t>{2, 4}));
    EXPECT_EQ(shown({"нет такого", {}, {}}), (std::vector<std::size_t>{}));
    EXPECT_EQ(shown({"", march5, march5}), (std::vector<std::size_t>{1, 3}));
    EXPECT_EQ(shown({"", march5, {}}), (std::vector<std::size_t>{1, 2, 3}));
    EXPECT_EQ(shown({"", {}, march5}), (std::vector<std::size_t>{1, 3, 4}));
    EXPECT_EQ(shown({"всех", march5, {}}), (std::vector<std::size_t>{2}));
}

TEST(LetterCaseTest, UpperCasesLatinAndCyrillicOnly) {
    EXPECT_EQ(ToUpperCyrillic("абвгдеёжзийклмнопрстуфхцчшщъыьэюя"),
              "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ");
    // The Cyrillic letters ё, ї, є, і, ў and ґ are upper-cased along with Latin letters, while the
    // digit, the dash and № pass through unchanged.
    EXPECT_EQ(ToUpperCyrillic("abc xyz ЁЖ ї є і ў ґ 7 — №"), "ABC XYZ ЁЖ Ї Є І Ў Ґ 7 — №");
}

}  // namespace
}  // namespace vardex
