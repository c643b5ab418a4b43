/*
 * Writes a table as a semicolon-separated CSV file in UTF-8 with a byte-order mark. Rows collect
 * in one string buffer, which is written to the OutputFile once it reaches 1 MiB and again at
 * finish, which then commits the file. File errors come out as ExportError. Every row has exactly
 * as many fields as there are columns.
 */
#include "common/output_file.h"
#include "registry/cell_limits.h"
#include "registry/table_export.h"

#include <optional>

namespace vardex {
namespace {

constexpr size_t kFlushAt = 1 << 20;

// A field holding a semicolon, quote, CR or LF is quoted, with inner quotes doubled, so a"b
// becomes "a""b". Other fields are written unchanged.
void AppendField(std::string& out, std::string_view field) {
    if (field.find_first_of(";\"\r\n") == std::string_view::npos) {
        out += field;
        return;
    }
    out += '"';
    for (char c : field) {
        if (c == '"') {
            out += '"';
        }
        out += c;
    }
    out += '"';
}

class CsvExport final : public TableExport {
public:
    CsvExport(const std::string& path, const std::vector<ExportColumn>& columns)
        : m_columns(columns.size()) {
        try {
            m_file.emplace(path);
        } catch (const FileError& e) {
            throw ExportError(e.what());
        }
        // The UTF-8 byte-order mark goes before the title row.
        m_buffer = "\xEF\xBB\xBF";
        std::vector<std::string> titles;
        for (const ExportColumn& column : columns) {
            titles.push_back(column.title);
        }
        appendRow(titles);
    }

    void writeRow(std::span<const std::string> cells) override {
        appendRow(cells);
        ++m_rows;
    }

    void finish() override {
        // The buffer is written out before the commit, so that the last rows reach the file.
        flush();
        try {
            m_file->commit();
        } catch (const FileError& e) {
            throw ExportError(e.what());
        }
    }

    std::uint64_t rowsWritten() const override { return m_rows; }
    std::uint64_t valuesCut() const override { return m_cut; }

private:
    void appendRow(std::span<const std::string> cells) {
        // Missing cells leave empty fields, and cells beyond the column count are dropped: with 3
        // columns and the cells {"a"}, the row is "a;;".
        for (size_t column = 0; column < m_columns; ++column) {
            if (column > 0) {
                m_buffer += ';';
            }
            if (column < cells.size()) {
                appendField(cells[column]);
            }
        }
        m_buffer += "\r\n";
    }

    void appendField(const std::string& field) {
        // A value longer than kLongestCsvCell bytes is written cut and counted in valuesCut.
        if (auto cut = CutToBytes(field, kLongestCsvCell)) {
            ++m_cut;
            AppendField(m_buffer, *cut);
        } else {
            AppendField(m_buffer, field);
        }
        // A row of long values is flushed field by field, not held whole.
        if (m_buffer.size() >= kFlushAt) {
            flush();
        }
    }

    void flush() {
        try {
            m_file->write(m_buffer);
        } catch (const FileError& e) {
            throw ExportError(e.what());
        }
        m_buffer.clear();
    }

    size_t m_columns;
    std::optional<OutputFile> m_file;
    std::string m_buffer;
    std::uint64_t m_rows = 0;
    std::uint64_t m_cut = 0;
};

}  // namespace

std::unique_ptr<TableExport> CreateCsvExport(const std::string& path,
                                             std::vector<ExportColumn> columns) {
    return std::make_unique<CsvExport>(path, columns);
}

}  // namespace vardex
