/*
 * Writes log entries to an XLSX workbook or a CSV file through the table export interface. The
 * three columns are date, time and text, and each row is formatted the same way the viewer shows
 * it. Only the workbook gets a title, built from the log's file name; errors from the exporter
 * propagate to the caller.
 */
#include "gui/work_log_export.h"

#include "common/files.h"
#include "table/table_export.h"

#include <array>

namespace vardex {

void ExportLogEntries(const std::vector<const LogEntry*>& entries, LogExportFormat format,
                      const std::string& path, const std::string& logPath) {
    // Each column has a name and a width; they are moved into the exporter below, so they must not
    // be used afterwards.
    std::vector<ExportColumn> columns = {{"Дата", 12}, {"Время", 10}, {"Текст", 100}};
    const std::unique_ptr<TableExport> table =
        format == LogExportFormat::Xlsx
            ? CreateXlsxExport(path, "Разбор лога " + FileNameOf(logPath), std::move(columns))
            : CreateCsvExport(path, std::move(columns));
    // One buffer reused for every row, whose cells are listed in the same order as `columns`.
    std::array<std::string, 3> cells;
    for (const LogEntry* entry : entries) {
        cells = {FormatEntryDate(*entry), FormatEntryTime(*entry), entry->text};
        table->writeRow(cells);
    }
    // Must come after the last row. An empty `entries` still writes a table with headers only.
    table->finish();
}

}  // namespace vardex
