/*
 * Exports a registry archive's dump.xml to spreadsheet files in two readings. The first, a
 * summary, counts the entries and reads the header. The second fills one row per entry and hands
 * each row to every requested table export. RowWriter is the visitor for the second reading and
 * holds the export list and the callbacks by reference, so both must outlive that reading.
 * Progress runs over twice the entry count: filling the rows covers the first half, and saving
 * covers the rest. A stop request or a declined confirmation returns early with the outcome set
 * and no export finished.
 */
#include "registry/registry_export.h"

#include "registry/registry_archive.h"
#include "registry/table_export.h"

#include <algorithm>
#include <memory>

namespace vardex {
namespace {

// Progress is reported on every hundredth entry and on the last one, not on every row.
constexpr std::uint64_t kProgressStep = 100;
// The widest column a spreadsheet shows; wider values stay whole in their cells.
constexpr double kWidestDisplayedColumn = 100;

// Each width is capped at kWidestDisplayedColumn, so a column of width 250 is exported as 100.
std::vector<ExportColumn> ExportColumnsOf(RegistryLayout layout) {
    std::vector<ExportColumn> columns;
    for (const RegistryColumn& column : ColumnsOf(layout)) {
        columns.push_back(
            {std::string(column.name), std::min(double(column.width), kWidestDisplayedColumn)});
    }
    return columns;
}

class RowWriter : public DumpVisitor {
public:
    RowWriter(RegistryLayout layout, std::uint64_t total,
              const std::vector<std::unique_ptr<TableExport>>& exports,
              const RegistryExportCallbacks& callbacks)
        : m_layout(layout), m_total(total), m_exports(exports), m_callbacks(callbacks) {}

    void header(const DumpHeader&) override {}

    // Returning false ends the reading, and readDump then returns false. The position is index + 1
    // of 2 * total. With 1000 entries, the first entry reports 1/2000, the 101st reports 101/2000
    // and the last reports 1000/2000.
    bool entry(const DumpEntry& entry) override {
        if (m_callbacks.stopRequested && m_callbacks.stopRequested()) {
            return false;
        }
        if (m_callbacks.progress && (m_index % kProgressStep == 0 || m_index + 1 == m_total)) {
            m_callbacks.progress(
                {m_index + 1, 2 * m_total, kRegistryProgressTitle, kRegistryFillingStage});
        }
        // The same cell vector is reused for every row.
        FillRow(m_layout, entry, m_cells);
        for (const auto& table : m_exports) {
            table->writeRow(m_cells);
        }
        ++m_index;
        return true;
    }

private:
    RegistryLayout m_layout;
    std::uint64_t m_total;
    const std::vector<std::unique_ptr<TableExport>>& m_exports;
    const RegistryExportCallbacks& m_callbacks;
    // The count of entries written so far, which is also the zero-based index of the current
    // entry.
    std::uint64_t m_index = 0;
    std::vector<std::string> m_cells;
};

void Report(const RegistryExportCallbacks& callbacks, std::uint64_t position, std::uint64_t maximum,
            const char* stage) {
    if (callbacks.progress) {
        callbacks.progress({position, maximum, kRegistryProgressTitle, stage});
    }
}

}  // namespace

std::string RegistryQuestion(std::uint64_t entries) {
    return "В выбранном реестре записей: " + std::to_string(entries);
}

std::string RegistryTitle(const DumpHeader& header) {
    return "Реестр от " + header.updateTime;
}

RegistryExportResult ExportRegistryArchive(const std::string& archivePath,
                                           const RegistryExportTargets& targets,
                                           const RegistryExportCallbacks& callbacks) {
    const RegistryArchive archive(archivePath);
    RegistryExportResult result;
    // Position and maximum are both 0 while counting, since the entry count is not yet known.
    Report(callbacks, 0, 0, kRegistryCountingStage);
    // A stop request during the count gives nullopt, and the export ends before any output file is
    // created.
    const auto summary = archive.summarize(callbacks.stopRequested);
    if (!summary) {
        result.outcome = RegistryExportOutcome::Stopped;
        return result;
    }
    result.header = summary->header;
    result.entries = summary->entries;
    result.layout = LayoutOf(result.header.formatVersion);

    // Only the Full layout asks, and only when a confirm callback is set; a refusal ends with
    // Declined before any file is made.
    if (result.layout == RegistryLayout::Full && callbacks.confirm &&
        !callbacks.confirm(result.entries, RegistryQuestion(result.entries))) {
        result.outcome = RegistryExportOutcome::Declined;
        return result;
    }

    // Only targets with a non-empty path get an export. With both paths empty, the dump is still
    // read through, with progress reported.
    std::vector<std::unique_ptr<TableExport>> exports;
    if (!targets.xlsxPath.empty()) {
        exports.push_back(CreateXlsxExport(targets.xlsxPath, RegistryTitle(result.header),
                                           ExportColumnsOf(result.layout)));
    }
    if (!targets.csvPath.empty()) {
        exports.push_back(CreateCsvExport(targets.csvPath, ExportColumnsOf(result.layout)));
    }
    RowWriter writer(result.layout, result.entries, exports, callbacks);
    if (!archive.readDump(writer)) {
        result.outcome = RegistryExportOutcome::Stopped;
        return result;
    }
    // While the files are finished, progress jumps to the half-way mark: with 1000 entries it
    // reports 1000/2000.
    Report(callbacks, result.entries, 2 * result.entries, kRegistrySavingStage);
    for (const auto& table : exports) {
        table->finish();
    }
    // A fixed 100/100 marks completion whatever the entry count, including zero.
    Report(callbacks, 100, 100, kRegistrySavingStage);
    return result;
}

}  // namespace vardex
