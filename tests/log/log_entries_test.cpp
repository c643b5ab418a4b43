/*
 * Tests the work-log parser. ParseWorkLog turns Windows-1251 log bytes into entries carrying a
 * date, a time, joined text, a kind and a zero-based first line, and it stops with an error at the
 * first bad stamp. ClassifyLogText picks the kind from the joined text, and FormatEntryDate and
 * FormatEntryTime render the stamp. ReadWorkLogFile reads a file with progress reports and
 * refuses, before reading, any file over a size ceiling. Inputs are written as UTF-8 and converted
 * for the parser, while the expected texts are compared as UTF-8.
 */
#include "log/log_entries.h"

#include "common/cp1251.h"
#include "common/files.h"
#include "support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace vardex {
namespace {

using namespace std::chrono;
using ::testing::HasSubstr;

// The log as the writer leaves it: Windows-1251 bytes.
LogReadResult Parse(std::string_view utf8) {
    // The parser gets single-byte text, so character limits and case-insensitive matching are
    // exercised on the bytes a log file holds, not on the UTF-8 literals.
    return ParseWorkLog(Utf8ToCp1251(utf8));
}

std::vector<std::string> Texts(const LogReadResult& result) {
    std::vector<std::string> texts;
    for (const LogEntry& entry : result.entries) {
        texts.push_back(entry.text);
    }
    return texts;
}

std::vector<std::size_t> Lines(const LogReadResult& result) {
    std::vector<std::size_t> lines;
    for (const LogEntry& entry : result.entries) {
        lines.push_back(entry.line);
    }
    return lines;
}

// 2024 is a leap year, so 29 February is accepted; line is the zero-based index of the entry's
// first physical line.
TEST(ParseWorkLogTest, EntryCarriesDateTimeTextAndFirstLine) {
    const LogReadResult result = Parse(
        "2024-03-05 07:08:09 Вход в сервис обмена данными\r\n"
        "2024-02-29 23:59:59 Запрошен новый реестр, код 7f3a\r\n");
    ASSERT_EQ(result.error, "");
    ASSERT_EQ(result.entries.size(), 2u);
    const LogEntry& first = result.entries[0];
    EXPECT_EQ(first.date, 2024y / March / 5);
    EXPECT_EQ(first.time, 7h + 8min + 9s);
    EXPECT_EQ(first.text, "Вход в сервис обмена данными");
    EXPECT_EQ(FormatEntryDate(first), "05.03.2024");
    EXPECT_EQ(FormatEntryTime(first), "07:08:09");
    EXPECT_EQ(result.entries[1].date, 2024y / February / 29);
    EXPECT_EQ(Lines(result), (std::vector<std::size_t>{0, 1}));
}

TEST(ParseWorkLogTest, ContinuationLinesJoinWithABlankAndEmptyLinesStillCount) {
    const LogReadResult result = Parse(
        "2024-03-05 07:08:09 Ошибка при запросе\r\n"
        "первая строка\r\n"
        "\r\n"
        "вторая строка\r\n"
        "\r\n"
        "\r\n"
        "2024-03-05 07:08:10 Дальше\n"  // a line break without CR is a line break too
        "2024-03-05 07:08:11 \r\n"
        "2024-03-05 07:08:12 без перевода строки в конце");
    ASSERT_EQ(result.error, "");
    EXPECT_EQ(Texts(result),
              (std::vector<std::string>{"Ошибка при запросе первая строка вторая строка", "Дальше",
                                        "", "без перевода строки в конце"}));
    EXPECT_EQ(Lines(result), (std::vector<std::size_t>{0, 6, 7, 8}));
}

// Lines before any stamp form one undated row, joined like continuations, whose formatted date is
// empty; the first dated entry keeps its real line, 2.
TEST(ParseWorkLogTest, UndatedLinesBeforeTheFirstEntryMakeAnUndatedRow) {
    const LogReadResult result = Parse(
        "хвост записи из прошлого файла\r\n"
        "и еще строка\r\n"
        "2024-03-05 07:08:09 Старт\r\n");
    ASSERT_EQ(result.entries.size(), 2u);
    EXPECT_FALSE(result.entries[0].dated());
    EXPECT_EQ(result.entries[0].text, "хвост записи из прошлого файла и еще строка");
    EXPECT_EQ(FormatEntryDate(result.entries[0]), "");
    EXPECT_EQ(result.entries[1].line, 2u);
}

// The cap counts characters: 1005 letters ж become 1000, which is 2000 UTF-8 bytes. In the second
// entry, 990 letters plus the joining blank leave room for nine letters of the continuation, since
// 990 + 1 + 9 = 1000.
TEST(ParseWorkLogTest, TextKeepsAtMostAThousandCharactersNotBytes) {
    std::string longText;
    for (int i = 0; i < 1005; ++i) {
        longText += "ж";
    }
    const LogReadResult result = Parse("2024-03-05 07:08:09 " + longText +
                                       "\r\n"
                                       "2024-03-05 07:08:10 " +
                                       std::string(990, 'a') + "\r\nпродолжение\r\n");
    ASSERT_EQ(result.entries.size(), 2u);
    std::string thousand;
    for (int i = 0; i < 1000; ++i) {
        thousand += "ж";
    }
    EXPECT_EQ(result.entries[0].text, thousand);
    // The continuation fills the rest: the blank and nine letters.
    EXPECT_EQ(result.entries[1].text, std::string(990, 'a') + " продолжен");
}

TEST(ParseWorkLogTest, InvalidStampStopsReadingAndKeepsTheRowsBefore) {
    using namespace std::string_literals;
    const std::string badLines[] = {
        "2024-13-01 10:00:00 месяц 13",
        "2023-02-29 10:00:00 не високосный год",
        "2024-04-31 10:00:00 31 апреля",
        "0000-01-01 10:00:00 нулевой год",
        "2024-01-01 24:00:00 час 24",
        "2024-01-01 10:60:00 минута 60",
        "2024-01-01 10:00:6x буква",
        "2024-01-01 10:00",
        "1 строка с цифры",
        "2024-01-01 1ж:00:00 буква",
        // Only the writer's own separators, each in its place.
        "2024-01-01T10:00:00 буква T",
        "2024.03.05_07ж08ж09 текст",
        "2024/01/01 10:00:00 косые черты",
        "2024-01-01 10-00-00 дефисы во времени",
        "2024-01ж01 10:00:00 буква вместо дефиса",
        "2024-01\0"s
        "01 10:00:00 нулевой байт",
        "2024-01-01 10:00:00\0"s
        "нулевой байт вместо пробела",
        "2024-01-01 10:00:00\tтабуляция вместо пробела",
        "2024-01-01 10:00:00текст без пробела",
        "2024-01-01 10:00:001 лишняя цифра",
        "2024-1-01 10:00:00 месяц одной цифрой",
        "2024-01-01  10:00:00 два пробела",
    };
    for (const std::string& bad : badLines) {
        SCOPED_TRACE(bad);
        const LogReadResult result = Parse(
            "2024-03-05 07:08:09 первая\r\n"
            "\r\n" +
            bad + "\r\n2024-03-05 07:08:10 после ошибки\r\n");
        EXPECT_EQ(Texts(result), std::vector<std::string>{"первая"});
        EXPECT_THAT(result.error, HasSubstr("Строка 3 лога"));
        EXPECT_THAT(result.error, HasSubstr(bad.substr(0, 10)));
    }
}

// Exactly one blank after the seconds is consumed, so a second blank stays in the text. A stamp
// that ends the line is accepted with empty text, while a tab or a letter straight after the
// seconds is an error in the test above.
TEST(ParseWorkLogTest, TheTextBeginsAfterTheStampAndOneBlank) {
    const struct {
        const char* line;
        const char* text;
    } cases[] = {
        {"2024-03-05 07:08:09 текст", "текст"},
        {"2024-03-05 07:08:09  с пробелом", " с пробелом"},
        {"2024-03-05 07:08:09 ", ""},
        {"2024-03-05 07:08:09", ""},  // the blank after the stamp lost in an editor
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const LogReadResult result = Parse(std::string(c.line) + "\r\n");
        ASSERT_EQ(result.error, "");
        ASSERT_EQ(result.entries.size(), 1u);
        EXPECT_EQ(result.entries[0].date, 2024y / March / 5);
        EXPECT_EQ(result.entries[0].time, 7h + 8min + 9s);
        EXPECT_EQ(result.entries[0].text, c.text);
    }
}

// The error word appears only on the continuation line, so the kind must come from the joined text
// and not from the stamped line alone.
TEST(ParseWorkLogTest, RowKindIsSetForTheJoinedText) {
    const LogReadResult result = Parse(
        "2024-03-05 07:08:09 Запрос не прошел\r\n"
        "ошибка на второй строке\r\n"
        "2024-03-05 07:08:10 Реестр получен и сохранен в файле /srv/R_1.zip\r\n");
    ASSERT_EQ(result.entries.size(), 2u);
    EXPECT_EQ(result.entries[0].kind, LogRowKind::Error);
    EXPECT_EQ(result.entries[1].kind, LogRowKind::RegistrySaved);
}

// Case folding covers Cyrillic letters. An error word beats the saved-registry phrase wherever it
// stands, and the saved phrase beats the not-received one. A shortened saved phrase and empty text
// are both Plain.
TEST(ClassifyLogTextTest, CaseDoesNotMatterAndTheFirstKindWins) {
    const struct {
        const char* text;
        LogRowKind kind;
    } cases[] = {
        {"Ошибка при запросе даты", LogRowKind::Error},
        {"ОШИБКА", LogRowKind::Error},
        {"при запросе произошла оШиБкА", LogRowKind::Error},
        {"Реестр получен и сохранен в файле /srv/R_1.zip", LogRowKind::RegistrySaved},
        {"РЕЕСТР ПОЛУЧЕН И СОХРАНЕН В ФАЙЛЕ x", LogRowKind::RegistrySaved},
        {"Реестр не получен по причине: нет ответа", LogRowKind::RegistryNotReceived},
        {"Ошибка: реестр получен и сохранен в файле x", LogRowKind::Error},
        {"Реестр получен и сохранен в файле x; реестр не получен по причине y",
         LogRowKind::RegistrySaved},
        {"Реестр получен", LogRowKind::Plain},
        {"Вход в сервис обмена данными", LogRowKind::Plain},
        {"", LogRowKind::Plain},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ClassifyLogText(c.text), c.kind) << c.text;
    }
}

// Percentages must never go down and must end at 100. A missing file throws FileError instead of
// filling the error string.
TEST(ReadWorkLogFileTest, ReadsTheFileAndReportsProgressUpToTheEnd) {
    test::TempDir dir;
    std::string log;
    for (int i = 0; i < 500; ++i) {
        log += Utf8ToCp1251("2024-03-05 07:08:09 Строка лога\r\n");
    }
    const std::string path = dir.write("vardex.log", log);
    std::vector<int> seen;
    const LogReadResult result =
        ReadWorkLogFile(path, [&](int percent) { seen.push_back(percent); });
    EXPECT_EQ(result.entries.size(), 500u);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 100);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_THROW(ReadWorkLogFile(dir.file("absent.log")), FileError);
}

// resize_file makes sparse files, so the refusal must come from the file size before anything is
// read. The 6 GiB case, 6442450944 bytes, does not fit in 32 bits, so the size in the message must
// come through untruncated.
TEST(ReadWorkLogFileTest, ALogFarLargerThanTheWriterLeavesIsRefusedBeforeItIsRead) {
    test::TempDir dir;
    // Sparse: they take no room on the disk, and the reader must not fill memory with them.
    for (const std::uint64_t size : {kLargestViewedLog + 1, std::uint64_t(6) << 30}) {
        const std::string path = dir.file("huge.log");
        std::filesystem::resize_file(dir.write("huge.log", ""), size);
        try {
            ReadWorkLogFile(path);
            ADD_FAILURE() << "read a log of " << size << " bytes";
        } catch (const FileError& e) {
            EXPECT_EQ(std::string(e.what()),
                      "Файл лога \"" + path + "\" слишком велик для просмотра (" +
                          std::to_string(size) + " байт): просматриваются файлы не больше 64 МБ");
        }
    }
}

}  // namespace
}  // namespace vardex
