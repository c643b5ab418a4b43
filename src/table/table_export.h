#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vardex {

// A table export that cannot be written; the message names the file and the reason.
class ExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ExportColumn {
    std::string title;
    double width = 10;  // in characters
};

// A table written to a file row by row, in constant memory whatever its size. The path
// is taken as an OutputFile takes it ("-", a device or FIFO, a link, a regular file). A
// regular file appears at its path only when finish() succeeds; until then, and after a
// failure or without finish(), nothing is left there and an older file of that name stays.
class TableExport {
public:
    virtual ~TableExport() = default;
    // One row of UTF-8 texts, one per column; missing cells are empty, extra ones are
    // dropped. Every cell is written as text; a value longer than the format's cell holds
    // is cut with kCutMark at its end (cell_limits.h). No cell is copied whole.
    virtual void writeRow(std::span<const std::string_view> cells) = 0;
    void writeRow(std::span<const std::string> cells) {
        const std::vector<std::string_view> views(cells.begin(), cells.end());
        writeRow(views);
    }
    // Completes the file. Throws ExportError.
    virtual void finish() = 0;
    virtual std::uint64_t rowsWritten() const = 0;
    // How many values were cut to fit their cells.
    virtual std::uint64_t valuesCut() const = 0;
};

// An .xlsx workbook: on each sheet the title in A1, the column titles in row 2 (frozen,
// with the columns' widths) and the rows below. The first sheet carries the defined
// names ZAG (the title cell) and TELO (the rows). Rows beyond what a sheet holds
// (rowsPerSheet counts the two top rows too) go on to further sheets with the same
// title and column titles, so no row is lost. A cell, the title's included, is cut beyond
// kLongestXlsxCell characters (a cut title counts as one value cut). Throws ExportError
// when the file cannot be started.
inline constexpr std::uint32_t kRowsPerXlsxSheet = 1'048'576;
std::unique_ptr<TableExport> CreateXlsxExport(const std::string& path, const std::string& title,
                                              std::vector<ExportColumn> columns,
                                              std::uint32_t rowsPerSheet = kRowsPerXlsxSheet);

// A CSV file as spreadsheets on Russian desktops open it: UTF-8 with a byte-order mark,
// ";" between fields, fields quoted when they hold ";", quotes or line breaks, CR LF, the
// column titles first. A field is cut beyond kLongestCsvCell bytes. Throws ExportError
// when the file cannot be started.
std::unique_ptr<TableExport> CreateCsvExport(const std::string& path,
                                             std::vector<ExportColumn> columns);

}  // namespace vardex
