/*
 * Tests the CSV and XLSX writers made by CreateCsvExport and CreateXlsxExport. A writer takes a
 * column list and gets its rows through writeRow, and only finish puts the file at its path,
 * replacing any older file. In CSV, cells are separated by semicolons and rows end in CRLF. Cells
 * holding a separator, a quote or a line break are quoted, and cells starting like a formula get
 * an apostrophe. The XLSX book repeats a title row and a header row on each sheet and stores every
 * cell as text. It names the title ZAG and the first sheet's body TELO, and carries extra rows
 * onto further sheets. A value over a cell's limit is cut with a mark and counted by valuesCut.
 */
#include "table/table_export.h"

#include "common/files.h"
#include "common/text.h"
#include "registry/dump_fixture.h"
#include "registry/cell_limits.h"
#include "support/temp_dir.h"
#include "support/xlsx_reader.h"

#include <gtest/gtest.h>

namespace vardex {
namespace {

// The widths 10, 60 and 20 become the XLSX column widths; the book test reads back about 60 for
// column B.
const std::vector<ExportColumn> kColumns = {{"ID", 10}, {"URL", 60}, {"IP", 20}};

std::vector<std::string> Row(std::initializer_list<const char*> cells) {
    return {cells.begin(), cells.end()};
}

std::string Repeat(std::string_view text, size_t times) {
    std::string repeated;
    // Reserving the full size first lets a repeat as long as kLongestXlsxCell letters grow in one
    // allocation.
    repeated.reserve(text.size() * times);
    for (size_t i = 0; i < times; ++i) {
        repeated += text;
    }
    return repeated;
}

TEST(TableExport, CsvQuotesWhatASpreadsheetWouldSplit) {
    test::TempDir dir;
    const std::string path = dir.file("dump.csv");
    auto csv = CreateCsvExport(path, kColumns);
    // The rows cover a separator inside a cell, quotes and a CRLF inside a cell, a row shorter
    // than the columns and a row longer than them. The short row is padded with empty cells and
    // the long row's extra cell is dropped; all four rows count in rowsWritten.
    csv->writeRow(Row({"1", "http://a.ru/;b", "1.2.3.4"}));
    csv->writeRow(Row({"2", "say \"hi\"\r\nтут", ""}));
    csv->writeRow(Row({"3"}));
    csv->writeRow(Row({"4", "x", "y", "dropped"}));
    // Nothing exists at the path before finish, and afterwards the folder holds only that one
    // name, so no temporary file is left.
    EXPECT_FALSE(FileExists(path)) << "the file appears only when complete";
    csv->finish();
    EXPECT_EQ(csv->rowsWritten(), 4u);
    EXPECT_EQ(ReadFileData(path),
              "\xEF\xBB\xBFID;URL;IP\r\n"
              "1;\"http://a.ru/;b\";1.2.3.4\r\n"
              "2;\"say \"\"hi\"\"\r\nтут\";\r\n"
              "3;;\r\n"
              "4;x;y\r\n");
    EXPECT_EQ(test::NamesInFolder(dir.path()), std::vector<std::string>{"dump.csv"});
}

TEST(TableExport, CsvCellsASpreadsheetWouldRunAsAFormulaAreText) {
    test::TempDir dir;
    const std::string path = dir.file("dump.csv");
    auto csv = CreateCsvExport(path, kColumns);
    // A leading "=", "+" or "@" gets an apostrophe. A cell that also needs quoting gets the
    // apostrophe inside the quotes.
    csv->writeRow(Row({"=HYPERLINK(\"http://x\")", "+1", "@SUM(A1)"}));
    // A leading tab or CR also gets an apostrophe, and the CR cell is quoted as well. A leading
    // minus is left as it is, so a decision number like "-1-2-3/2020" keeps its text.
    csv->writeRow(Row({"\tx", "\rx", "-1-2-3/2020"}));  // a decision number as real dumps have
    // Formula signs after the first character leave the cell unchanged.
    csv->writeRow(Row({"1=2", "a+b", ""}));
    csv->finish();
    EXPECT_EQ(ReadFileData(path),
              "\xEF\xBB\xBFID;URL;IP\r\n"
              "\"'=HYPERLINK(\"\"http://x\"\")\";'+1;'@SUM(A1)\r\n"
              "'\tx;\"'\rx\";-1-2-3/2020\r\n"
              "1=2;a+b;\r\n");
}

// Both writers leave scope without finish: the old files keep their content and no other file
// appears. A path in a folder that does not exist fails at creation with ExportError.
TEST(TableExport, AnUnfinishedExportLeavesTheOldFileAndNoTemporary) {
    test::TempDir dir;
    dir.write("dump.xlsx", "old");
    dir.write("dump.csv", "old");
    {
        auto xlsx = CreateXlsxExport(dir.file("dump.xlsx"), "Реестр", kColumns);
        auto csv = CreateCsvExport(dir.file("dump.csv"), kColumns);
        xlsx->writeRow(Row({"1", "a", "b"}));
        csv->writeRow(Row({"1", "a", "b"}));
    }
    EXPECT_EQ(ReadFileData(dir.file("dump.xlsx")), "old");
    EXPECT_EQ(ReadFileData(dir.file("dump.csv")), "old");
    EXPECT_EQ(test::NamesInFolder(dir.path()), (std::vector<std::string>{"dump.csv", "dump.xlsx"}));
    EXPECT_THROW(CreateCsvExport(dir.file("missing/dump.csv"), kColumns), ExportError);
    EXPECT_THROW(CreateXlsxExport(dir.file("missing/dump.xlsx"), "t", kColumns), ExportError);
}

TEST(TableExport, XlsxHoldsTitleHeaderTextCellsAndTheNamedRanges) {
    test::TempDir dir;
    const std::string path = dir.file("dump.xlsx");
    auto xlsx = CreateXlsxExport(path, "Реестр от 2026-12-13T10:00:00+03:00", kColumns);
    xlsx->writeRow(Row({"00123", "http://пример.рф/путь", "10.0.0.1"}));
    // "1e5" and "=1+1" stay text cells (type "s"), never a number or a formula.
    xlsx->writeRow(Row({"1e5", "", "=1+1"}));
    // 40000 letters exceed the XLSX cell limit. The cell keeps kLongestXlsxCell - 12 letters and
    // then the 12-character mark " …[обрезано]".
    xlsx->writeRow(Row({"3", std::string(40000, 'u').c_str(), ""}));
    xlsx->finish();

    const test::XlsxContent book = test::ReadXlsx(path);
    ASSERT_EQ(book.sheets, std::vector<std::string>{"Лист1"});
    EXPECT_EQ(book.text("Лист1", "A1"), "Реестр от 2026-12-13T10:00:00+03:00");
    EXPECT_EQ(book.text("Лист1", "A2"), "ID");
    EXPECT_EQ(book.text("Лист1", "C2"), "IP");
    EXPECT_EQ(book.text("Лист1", "A3"), "00123");
    EXPECT_EQ(book.cells.at("Лист1").at("A4").type, "s") << "kept as text, not a number";
    EXPECT_EQ(book.text("Лист1", "A4"), "1e5");
    EXPECT_EQ(book.text("Лист1", "C4"), "=1+1") << "never a formula";
    EXPECT_EQ(book.text("Лист1", "B3"), "http://пример.рф/путь");
    EXPECT_EQ(book.text("Лист1", "B4"), "");
    EXPECT_TRUE(test::SameLongText(book.text("Лист1", "B5"),
                                   std::string(kLongestXlsxCell - 12, 'u') + " …[обрезано]"))
        << "cut to what a cell holds, with the mark";
    // ZAG names the title cell. TELO spans rows 3 to 5 over columns A to C, the three written
    // rows, and freezing at A3 keeps the title and header in view.
    EXPECT_EQ(book.names.at("ZAG"), "'Лист1'!$A$1");
    EXPECT_EQ(book.names.at("TELO"), "'Лист1'!$A$3:$C$5");
    EXPECT_EQ(book.freeze.at("Лист1"), "A3");
    EXPECT_NEAR(book.widths.at("Лист1").at("B"), 60, 1);
}

// A value longer than a cell holds is cut with a mark at its end, within the cell's
// bound and never inside a character, and counted; a value that fits stays whole.
TEST(TableExport, ValuesBeyondACellAreCutWithAMarkAndCounted) {
    test::TempDir dir;
    const std::string mark(kCutMark);
    // Two-byte letters, so that a cut at a byte bound lies inside one.
    const std::string fullXlsx = Repeat("ж", kLongestXlsxCell);
    const std::string longXlsx = fullXlsx + "ж";
    // The CSV limit counts bytes: fullCsv is exactly kLongestCsvCell bytes and stays whole even
    // though its "\n" forces quoting. longCsv is 1 + 2 * (kLongestCsvCell / 2) bytes, over the
    // limit.
    const std::string fullCsv = std::string(kLongestCsvCell - 1, 'c') + "\n";
    const std::string longCsv = "x" + Repeat("ж", kLongestCsvCell / 2);

    auto xlsx = CreateXlsxExport(dir.file("t.xlsx"), "Реестр", kColumns);
    xlsx->writeRow(std::vector<std::string>{"1", fullXlsx, longXlsx});
    xlsx->finish();
    EXPECT_EQ(xlsx->valuesCut(), 1u);
    const test::XlsxContent book = test::ReadXlsx(dir.file("t.xlsx"));
    EXPECT_TRUE(test::SameLongText(book.text("Лист1", "B3"), fullXlsx));
    EXPECT_TRUE(test::SameLongText(book.text("Лист1", "C3"),
                                   Repeat("ж", kLongestXlsxCell - Utf8Length(mark)) + mark));

    auto csv = CreateCsvExport(dir.file("t.csv"), kColumns);
    csv->writeRow(std::vector<std::string>{"1", fullCsv, longCsv});
    csv->writeRow(std::vector<std::string>{"2", longCsv, ""});
    csv->finish();
    // The same long value cut in two rows counts twice, so valuesCut counts cut cells, not
    // distinct values.
    EXPECT_EQ(csv->valuesCut(), 2u);
    // The XLSX cut subtracts the mark's length in characters, while the CSV cut subtracts it in
    // bytes. The expected CSV cut keeps "x" and only whole two-byte letters, and the assertion
    // checks it stays within kLongestCsvCell bytes.
    const std::string cutCsv = "x" + Repeat("ж", (kLongestCsvCell - mark.size() - 2) / 2) + mark;
    ASSERT_LE(cutCsv.size(), kLongestCsvCell);
    EXPECT_TRUE(test::SameLongText(
        ReadFileData(dir.file("t.csv")),
        "\xEF\xBB\xBFID;URL;IP\r\n1;\"" + fullCsv + "\";" + cutCsv + "\r\n2;" + cutCsv + ";\r\n"));
}

// A dump's updateTime is the title: one longer than a cell is cut on every sheet, as a
// value would be, instead of failing the book.
TEST(TableExport, ATitleBeyondACellIsCutOnEverySheet) {
    test::TempDir dir;
    const std::string title = "Реестр от " + Repeat("ж", kLongestXlsxCell);
    const std::string mark(kCutMark);
    // The last argument is rows per sheet. With 3, each sheet holds the title, the header and one
    // table row, so two rows make two sheets.
    auto xlsx = CreateXlsxExport(dir.file("t.xlsx"), title, kColumns, 3);
    xlsx->writeRow(Row({"1", "a", "b"}));
    xlsx->writeRow(Row({"2", "c", "d"}));
    xlsx->finish();
    // The title is written on both sheets but counts as one cut.
    EXPECT_EQ(xlsx->valuesCut(), 1u);
    const test::XlsxContent book = test::ReadXlsx(dir.file("t.xlsx"));
    ASSERT_EQ(book.sheets, (std::vector<std::string>{"Лист1", "Лист2"}));
    const std::string cut =
        "Реестр от " + Repeat("ж", kLongestXlsxCell - Utf8Length("Реестр от " + mark)) + mark;
    for (const std::string& sheet : book.sheets) {
        EXPECT_TRUE(test::SameLongText(book.text(sheet, "A1"), cut)) << sheet;
    }
    EXPECT_EQ(book.text("Лист2", "A3"), "2");
}

TEST(TableExport, RowsBeyondASheetGoOnToTheNextWithTheSameTop) {
    test::TempDir dir;
    const std::string path = dir.file("dump.xlsx");
    // Sheets of six rows: the title, the column titles and four rows of the table.
    auto xlsx = CreateXlsxExport(path, "Реестр", kColumns, 6);
    for (int n = 1; n <= 9; ++n) {
        xlsx->writeRow(std::vector<std::string>{std::to_string(n), "u" + std::to_string(n), ""});
    }
    xlsx->finish();

    const test::XlsxContent book = test::ReadXlsx(path);
    ASSERT_EQ(book.sheets, (std::vector<std::string>{"Лист1", "Лист2", "Лист3"}));
    EXPECT_EQ(book.text("Лист1", "A6"), "4");
    EXPECT_EQ(book.text("Лист2", "A1"), "Реестр");
    EXPECT_EQ(book.text("Лист2", "B2"), "URL");
    EXPECT_EQ(book.text("Лист2", "A3"), "5");
    EXPECT_EQ(book.text("Лист3", "A3"), "9");
    EXPECT_EQ(book.text("Лист3", "A4"), "");
    // TELO covers only the first sheet's body, rows 3 to 6.
    EXPECT_EQ(book.names.at("TELO"), "'Лист1'!$A$3:$C$6");
}

TEST(TableExport, AnEmptyTableStillNamesItsBody) {
    test::TempDir dir;
    auto xlsx = CreateXlsxExport(dir.file("empty.xlsx"), "Реестр от ", kColumns);
    xlsx->finish();
    const test::XlsxContent book = test::ReadXlsx(dir.file("empty.xlsx"));
    EXPECT_EQ(book.text("Лист1", "A1"), "Реестр от ");
    // With no rows, TELO still spans row 3, the row just after the header.
    EXPECT_EQ(book.names.at("TELO"), "'Лист1'!$A$3:$C$3");
}

}  // namespace
}  // namespace vardex
