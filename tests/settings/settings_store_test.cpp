/*
 * Checks SettingsStore, which parses NAME=value lines, looks names up without regard to case,
 * edits lines in place and writes them back with CRLF endings. Each test fills a store through
 * parse or set, then compares get, contains, rawLines or serialize against exact strings, so the
 * expected text fixes both the line order and the bytes written.
 */
#include "settings/settings_store.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

SettingsStore Parsed(const std::string& text) {
    SettingsStore store;
    store.parse(text);
    return store;
}

TEST(SettingsStore, FirstLineWinsAndNamesIgnoreCase) {
    // The lower-case line comes first, so both spellings read "0"; the value is split at the first
    // '=' only, so "URL=a=b" gives "a=b".
    const SettingsStore store = Parsed("periodicity1=0\r\nPERIODICITY1=5\r\nURL=a=b\r\n");
    EXPECT_EQ(store.get("PERIODICITY1"), "0");
    EXPECT_EQ(store.get("Periodicity1"), "0");
    EXPECT_EQ(store.get("url"), "a=b");
    // A missing name reads as the empty string, so only contains tells it apart from an empty
    // value.
    EXPECT_EQ(store.get("ABSENT"), "");
    EXPECT_FALSE(store.contains("ABSENT"));
}

TEST(SettingsStore, SetReplacesInPlaceAppendsNewKeysAndEmptyDeletes) {
    SettingsStore store = Parsed("A=1\r\nno equals sign\r\nb=2\r\nB=3\r\n");
    // set replaces only the first line whose name matches, keeping that line's spelling "b" and
    // leaving "B=3". A new name is appended, an empty value deletes "A=1", and the line without
    // '=' is kept.
    store.set("B", "20");
    store.set("NEW", "x");
    store.set("a", "");
    EXPECT_EQ(store.serialize(), "no equals sign\r\nb=20\r\nB=3\r\nNEW=x\r\n");
    store.set("ABSENT", "");
    EXPECT_EQ(store.rawLines().size(), 4u);
}

TEST(SettingsStore, DeletingAKeyRemovesEveryLineOfItsName) {
    SettingsStore store = Parsed(
        "email=a@x.ru\r\nSMTPHost=mail\r\nEMAIL=b@x.ru\r\n\xCA\xEB\xFE\xF7=1\r\n"
        "Email=c@x.ru\r\n\xEA\xCB\xDE\xD7=2\r\n");  // "Ключ", "кЛЮЧ"
    // Unlike replacing, deleting drops all three email lines, and a Cyrillic name given in UTF-8
    // removes both stored Windows-1251 lines whatever their case.
    store.set("EMAIL", "");
    store.set("ключ", "");
    EXPECT_EQ(store.get("EMAIL"), "");
    EXPECT_FALSE(store.contains("ключ"));
    EXPECT_EQ(store.serialize(), "SMTPHost=mail\r\n");
}

TEST(SettingsStore, EveryLineBreakStyleIsAcceptedAndCrLfIsWritten) {
    // A lone CR, a lone LF and CRLF each end one line, the blank line is kept as a line, and the
    // unterminated last line gains CRLF on output.
    const SettingsStore store = Parsed("A=1\rB=2\nC=3\r\n\r\nD=4");
    EXPECT_EQ(store.get("A"), "1");
    EXPECT_EQ(store.get("B"), "2");
    EXPECT_EQ(store.get("C"), "3");
    EXPECT_EQ(store.get("D"), "4");
    EXPECT_EQ(store.serialize(), "A=1\r\nB=2\r\nC=3\r\n\r\nD=4\r\n");
}

TEST(SettingsStore, ValuesAreUtf8OutsideAndWindows1251Inside) {
    // get turns the stored Windows-1251 bytes into UTF-8, and set converts the other way, as
    // rawLines shows.
    SettingsStore store = Parsed("REESTRDIR1=/srv/\xD0\xE5\xE5\xF1\xF2\xF0\r\n");
    EXPECT_EQ(store.get("REESTRDIR1"), "/srv/Реестр");
    store.set("FTPDIR", "/входящие");
    EXPECT_EQ(store.rawLines().back(), "FTPDIR=/\xE2\xF5\xEE\xE4\xFF\xF9\xE8\xE5");
}

TEST(SettingsStore, CyrillicNamesCompareWithoutRegardToCase) {
    const SettingsStore store = Parsed("\xCA\xEB\xFE\xF7=1\r\n");  // "Ключ"
    EXPECT_EQ(store.get("КЛЮЧ"), "1");
    EXPECT_EQ(store.get("ключ"), "1");
}

TEST(SettingsStore, RefusesWhatWouldRewriteOtherLines) {
    SettingsStore store;
    // A line break in a value or '=' in a name would split or reshape lines, and an empty name
    // matches nothing; each throws before anything is written, so the store stays empty.
    EXPECT_THROW(store.set("EMAIL", "a@b\r\nSMTPHost=evil"), std::invalid_argument);
    EXPECT_THROW(store.set("EMAIL", "a@b\nX=1"), std::invalid_argument);
    EXPECT_THROW(store.set("A=B", "1"), std::invalid_argument);
    EXPECT_THROW(store.set("", "1"), std::invalid_argument);
    EXPECT_TRUE(store.rawLines().empty());
}

TEST(SettingsStore, RefusesWhatWindows1251CannotHold) {
    SettingsStore store = Parsed("SMTPAccount=user\r\n");
    // A character with no Windows-1251 byte and a byte that is not valid UTF-8 are refused in a
    // value and in a name alike, and the stored line is left as it was.
    for (const std::string value : {"pass✓word", "\xFFuser"}) {
        EXPECT_THROW(store.set("SMTPAccount", value), std::invalid_argument) << value;
        EXPECT_THROW(store.set("Ключ✓", value), std::invalid_argument) << value;
    }
    EXPECT_EQ(store.serialize(), "SMTPAccount=user\r\n");
}

TEST(SettingsStore, OddBytesSurviveAParseAndSerializeByteForByte) {
    // A 1 << 20 (1,048,576) byte value, an embedded NUL (the length 9 keeps it in the string) and
    // bytes that are not text all pass through unchanged; only the missing final CRLF is added.
    const std::string hugeLine = "BIG=" + std::string(1 << 20, 'z');
    const std::string text =
        std::string("NUL=a\0b\r\n", 9) + "BAD=\x98\xFF\r\n" + hugeLine + "\r\nLAST=no newline";
    SettingsStore store = Parsed(text);
    EXPECT_EQ(store.rawLines().size(), 4u);
    EXPECT_EQ(store.get("LAST"), "no newline");
    EXPECT_EQ(store.get("BIG").size(), size_t(1 << 20));
    EXPECT_EQ(store.serialize(), text + "\r\n");
}

}  // namespace
}  // namespace vardex
