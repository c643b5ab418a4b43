/*
 * Turns a registry archive's dump into XLSX and/or CSV tables. ExportRegistryArchive may count the
 * entries first, for the question and the progress, then streams the dump through RowWriter, a
 * DumpVisitor. Its header call picks the layout from formatVersion and opens the requested
 * exports. Each entry call maps the entry to a row and writes it to every open export, and finish
 * completes them. Progress runs over twice the entry count: writing rows fills the first half, and
 * finishing the files takes it to the end.
 */
#include "table/registry_export.h"

#include "registry/registry_archive.h"
#include "table/table_export.h"

#include <algorithm>
#include <array>
#include <memory>

namespace vardex {
namespace {

constexpr std::uint64_t kProgressStep = 100;
// The widest column a spreadsheet shows; wider values stay whole in their cells.
constexpr double kWidestDisplayedColumn = 100;

// Widths are capped for the spreadsheet: URL's 2000 becomes 100, while ID's 10 stays 10.
std::vector<ExportColumn> ExportColumnsOf(RegistryLayout layout) {
    std::vector<ExportColumn> columns;
    for (const RegistryColumn& column : ColumnsOf(layout)) {
        columns.push_back(
            {std::string(column.name), std::min(double(column.width), kWidestDisplayedColumn)});
    }
    return columns;
}

// Starts the files at the header, when the layout and the title are known, and writes
// every entry as a row.
class RowWriter : public DumpVisitor {
public:
    RowWriter(const RegistryExportTargets& targets, const RegistryExportCallbacks& callbacks,
              std::uint64_t total)
        : m_targets(targets), m_callbacks(callbacks), m_total(total) {}

    // Creating the exports here, not in the constructor, lets the sheet title carry the dump's
    // update time. An empty target path leaves its pointer null, and every loop over tables()
    // skips it.
    void header(const DumpHeader& header) override {
        m_header = header;
        m_layout = LayoutOf(header.formatVersion);
        if (!m_targets.xlsxPath.empty()) {
            m_xlsx = CreateXlsxExport(m_targets.xlsxPath, RegistryTitle(header),
                                      ExportColumnsOf(m_layout));
        }
        if (!m_targets.csvPath.empty()) {
            m_csv = CreateCsvExport(m_targets.csvPath, ExportColumnsOf(m_layout));
        }
    }

    // Returning false asks the reader to stop. readDump then fails and the writer is dropped
    // without finish(), so per TableExport no file is left at either path.
    bool entry(const DumpEntry& entry) override {
        if (m_callbacks.stopRequested && m_callbacks.stopRequested()) {
            return false;
        }
        // Reports at rows 0, 100, 200 and at the last entry, with a 1-based position over twice
        // the count. With 250 entries that is 1, 101, 201 and 250 out of 500.
        if (m_callbacks.progress && (m_rows % kProgressStep == 0 || m_rows + 1 == m_total)) {
            m_callbacks.progress(
                {m_rows + 1, 2 * m_total, kRegistryProgressTitle, kRegistryFillingStage});
        }
        // The cells view the entry's own texts and are used only within this call.
        const std::vector<std::string_view> cells = RowOf(m_layout, entry);
        for (TableExport* table : tables()) {
            if (table) {
                table->writeRow(cells);
            }
        }
        ++m_rows;
        return true;
    }

    void finish() {
        for (TableExport* table : tables()) {
            if (table) {
                table->finish();
            }
        }
    }

    std::uint64_t xlsxValuesCut() const { return m_xlsx ? m_xlsx->valuesCut() : 0; }
    std::uint64_t csvValuesCut() const { return m_csv ? m_csv->valuesCut() : 0; }

    const DumpHeader& dumpHeader() const { return m_header; }
    RegistryLayout layout() const { return m_layout; }
    std::uint64_t rows() const { return m_rows; }

private:
    // The files being written, an absent one as null.
    std::array<TableExport*, 2> tables() const { return {m_xlsx.get(), m_csv.get()}; }

    // References to the caller's arguments; the writer lives only inside ExportRegistryArchive.
    const RegistryExportTargets& m_targets;
    const RegistryExportCallbacks& m_callbacks;
    std::uint64_t m_total;
    DumpHeader m_header;
    // Short until header() sets it.
    RegistryLayout m_layout = RegistryLayout::Short;
    std::unique_ptr<TableExport> m_xlsx;
    std::unique_ptr<TableExport> m_csv;
    std::uint64_t m_rows = 0;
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
    // Only the question and the progress need the number of entries beforehand.
    std::uint64_t counted = 0;
    // Counting runs only when a callback needs the total; otherwise counted stays 0 and the dump
    // is read once.
    if (callbacks.confirm || callbacks.progress) {
        Report(callbacks, 0, 0, kRegistryCountingStage);
        const auto summary = archive.summarize(callbacks.stopRequested);
        // An empty summary is reported as a stop, before any file is started.
        if (!summary) {
            result.outcome = RegistryExportOutcome::Stopped;
            return result;
        }
        counted = summary->entries;
        result.header = summary->header;
        result.entries = counted;
        result.layout = LayoutOf(summary->header.formatVersion);
        // Only the full layout is asked about; a short-layout archive is exported without a
        // question even when confirm is set.
        if (result.layout == RegistryLayout::Full && callbacks.confirm &&
            !callbacks.confirm(counted, RegistryQuestion(counted))) {
            result.outcome = RegistryExportOutcome::Declined;
            return result;
        }
    }

    RowWriter writer(targets, callbacks, counted);
    if (!archive.readDump(writer, callbacks.alongside)) {
        result.outcome = RegistryExportOutcome::Stopped;
        return result;
    }
    // The counting pass's values are replaced by what the writing pass saw, so entries is the
    // number of rows actually written.
    result.header = writer.dumpHeader();
    result.layout = writer.layout();
    result.entries = writer.rows();
    result.xlsxValuesCut = writer.xlsxValuesCut();
    result.csvValuesCut = writer.csvValuesCut();
    // The bar sits at halfway, e.g. 250 of 500, while finish completes the files, then shows 100
    // of 100. If finish throws, the second report never runs.
    Report(callbacks, result.entries, 2 * result.entries, kRegistrySavingStage);
    writer.finish();
    Report(callbacks, 100, 100, kRegistrySavingStage);
    return result;
}

}  // namespace vardex
