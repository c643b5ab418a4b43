/*
 * Writes a table as an .xlsx workbook through libxlsxwriter in constant-memory mode, row by row.
 * The constructor opens the OutputFile, builds the workbook at its pending path with three formats
 * and starts the first sheet. writeRow fills the current sheet and starts a new one once it is
 * full. finish defines ZAG and TELO over the first sheet, closes the workbook and only then
 * commits the OutputFile, so the finished file appears at its path.
 */
#include "common/output_file.h"
#include "common/text.h"
#include "registry/cell_limits.h"
#include "table/table_export.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace vardex {
namespace {

// Rows 1 and 2 of every sheet hold the title and the column titles.
constexpr std::uint32_t kFirstBodyRow = 2;
constexpr uint8_t kPaperA4 = 9;

// Sheets are numbered from 1, and finish refers to the first one as SheetName(1).
std::string SheetName(int number) {
    return "Лист" + std::to_string(number);
}

// "A".."Z", "AA".. of a column counted from 0.
std::string ColumnLetters(size_t column) {
    std::string letters;
    // Bijective base 26: working with the 1-based n lets "Z" be followed by "AA". Column 25: n=26
    // gives 'A'+25, "Z". Column 26: n=27 gives 'A'+0, then n=26/26=1 gives 'A', so "AA".
    for (size_t n = column + 1; n > 0; n = (n - 1) / 26) {
        letters.insert(letters.begin(), char('A' + (n - 1) % 26));
    }
    return letters;
}

// Closing a workbook also frees it; one that was never finished is written to the pending
// file, which then goes away with it.
struct WorkbookCloser {
    void operator()(lxw_workbook* book) const { workbook_close(book); }
};

class XlsxExport final : public TableExport {
public:
    XlsxExport(const std::string& path, const std::string& title, std::vector<ExportColumn> columns,
               std::uint32_t rowsPerSheet)
        : m_columns(std::move(columns)),
          m_rowsPerSheet(std::max<std::uint32_t>(rowsPerSheet, kFirstBodyRow + 1)) {
        // The title is cut like any cell and counts as one value cut, so valuesCut can be 1 with
        // no rows at all.
        const std::optional<std::string> cut = CutToCharacters(title, kLongestXlsxCell);
        m_title = cut.value_or(title);
        m_cut = cut ? 1 : 0;
        std::string bookPath;
        try {
            m_file.emplace(path);
            // The workbook is built at the OutputFile's pending path; only commit in finish makes
            // it appear at path.
            bookPath = m_file->pathToWrite();
        } catch (const FileError& e) {
            throw ExportError(e.what());
        }
        // Kept in a member so the text options.tmpdir points at lives as long as the workbook.
        m_tempFolder = TempFolder();
        lxw_workbook_options options{};
        // Constant-memory mode flushes each row once a later row starts, so rows must be written
        // in order. zip64 lets a huge table exceed the classic ZIP size limits.
        options.constant_memory = LXW_TRUE;
        options.tmpdir = m_tempFolder.data();
        options.use_zip64 = LXW_TRUE;
        m_book.reset(workbook_new_opt(bookPath.c_str(), &options));
        if (!m_book) {
            throw ExportError("Не удалось создать книгу " + path);
        }
        m_titleFormat = workbook_add_format(m_book.get());
        format_set_bold(m_titleFormat);
        format_set_font_size(m_titleFormat, 14);
        m_headerFormat = workbook_add_format(m_book.get());
        format_set_bold(m_headerFormat);
        format_set_bg_color(m_headerFormat, 0xD9E1F2);
        format_set_border(m_headerFormat, LXW_BORDER_THIN);
        format_set_text_wrap(m_headerFormat);
        m_textFormat = workbook_add_format(m_book.get());
        // The "@" number format marks body cells as text, so values are not read as numbers or
        // dates.
        format_set_num_format(m_textFormat, "@");
        startSheet();
    }

    void writeRow(std::span<const std::string_view> cells) override {
        // A new sheet starts before the row that would overflow, so no sheet holds more than
        // rowsPerSheet rows, the top two included. With 5, the first sheet takes three entries at
        // rows 2 to 4, and the fourth entry starts the second sheet.
        if (m_row == m_rowsPerSheet) {
            startSheet();
        }
        // Extra cells are dropped; missing ones stay empty because nothing is written for them.
        const size_t count = std::min(cells.size(), m_columns.size());
        for (size_t column = 0; column < count; ++column) {
            // Empty cells are not written at all, which keeps the sheet sparse.
            if (cells[column].empty()) {
                continue;
            }
            if (auto cut = CutToCharacters(cells[column], kLongestXlsxCell)) {
                ++m_cut;
                write(column, cut->c_str());
            } else {
                // The library takes a NUL-terminated string, so the view is copied first.
                write(column, std::string(cells[column]).c_str());
            }
        }
        ++m_row;
        ++m_rows;
        // Only the first sheet's extent is tracked, since TELO names that sheet alone.
        if (m_sheetNumber == 1) {
            m_firstSheetRows = m_row;
        }
    }

    void finish() override {
        const std::string sheet = "'" + SheetName(1) + "'!";
        check(workbook_define_name(m_book.get(), "ZAG", ("=" + sheet + "$A$1").c_str()));
        const std::string lastColumn = ColumnLetters(m_columns.empty() ? 0 : m_columns.size() - 1);
        // With no body rows TELO still covers row 3, e.g. A3:V3 for 22 columns. Otherwise it ends
        // at the first sheet's last written row.
        const std::uint32_t lastRow = std::max(m_firstSheetRows, kFirstBodyRow + 1);
        check(workbook_define_name(m_book.get(), "TELO",
                                   ("=" + sheet + "$A$" + std::to_string(kFirstBodyRow + 1) + ":$" +
                                    lastColumn + "$" + std::to_string(lastRow))
                                       .c_str()));
        // release hands the workbook to workbook_close, so m_book no longer closes it, and the
        // file is complete before commit publishes it.
        check(workbook_close(m_book.release()));
        try {
            m_file->commit();
        } catch (const FileError& e) {
            throw ExportError(e.what());
        }
    }

    std::uint64_t rowsWritten() const override { return m_rows; }
    std::uint64_t valuesCut() const override { return m_cut; }

private:
    // Every sheet repeats the title, column titles and widths, so rows continued on later sheets
    // read the same.
    void startSheet() {
        ++m_sheetNumber;
        m_sheet = workbook_add_worksheet(m_book.get(), SheetName(m_sheetNumber).c_str());
        if (!m_sheet) {
            throw ExportError("Не удалось добавить лист в книгу " + m_file->path());
        }
        check(worksheet_write_string(m_sheet, 0, 0, m_title.c_str(), m_titleFormat));
        for (size_t column = 0; column < m_columns.size(); ++column) {
            const lxw_col_t col = lxw_col_t(column);
            check(worksheet_set_column(m_sheet, col, col, m_columns[column].width, nullptr));
            check(worksheet_write_string(m_sheet, 1, col, m_columns[column].title.c_str(),
                                         m_headerFormat));
        }
        // Freezing below row 2 keeps the title and column titles in view while scrolling.
        worksheet_freeze_panes(m_sheet, kFirstBodyRow, 0);
        // Printed, the wide table goes across A4 landscape pages with the column titles on
        // each.
        worksheet_set_landscape(m_sheet);
        worksheet_set_paper(m_sheet, kPaperA4);
        // The 0-based row 1, the column titles, is printed at the top of each page.
        check(worksheet_repeat_rows(m_sheet, 1, 1));
        m_row = kFirstBodyRow;
    }

    void write(size_t column, const char* text) {
        check(worksheet_write_string(m_sheet, m_row, lxw_col_t(column), text, m_textFormat));
    }

    // Turns any library error into an ExportError naming the target file and the library's reason.
    void check(lxw_error error) const {
        if (error != LXW_NO_ERROR) {
            throw ExportError("Не удалось записать книгу " + m_file->path() + ": " +
                              lxw_strerror(error));
        }
    }

    std::string m_title;
    std::vector<ExportColumn> m_columns;
    std::uint32_t m_rowsPerSheet;
    std::optional<OutputFile> m_file;
    std::string m_tempFolder;
    // After m_file: closed before the pending file is dropped, also when the constructor
    // throws.
    std::unique_ptr<lxw_workbook, WorkbookCloser> m_book;
    lxw_worksheet* m_sheet = nullptr;
    lxw_format* m_titleFormat = nullptr;
    lxw_format* m_headerFormat = nullptr;
    lxw_format* m_textFormat = nullptr;
    int m_sheetNumber = 0;
    // 0-based row of the current sheet that the next writeRow fills.
    std::uint32_t m_row = 0;
    // The first sheet's next free 0-based row, which equals the 1-based number of its last written
    // row.
    std::uint32_t m_firstSheetRows = 0;
    std::uint64_t m_rows = 0;
    std::uint64_t m_cut = 0;
};

}  // namespace

std::unique_ptr<TableExport> CreateXlsxExport(const std::string& path, const std::string& title,
                                              std::vector<ExportColumn> columns,
                                              std::uint32_t rowsPerSheet) {
    return std::make_unique<XlsxExport>(path, title, std::move(columns), rowsPerSheet);
}

}  // namespace vardex
