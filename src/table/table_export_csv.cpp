#include "common/output_file.h"
#include "registry/cell_limits.h"
#include "table/table_export.h"

#include <algorithm>
#include <optional>

namespace vardex {
namespace {

constexpr size_t kFlushAt = 1 << 20;

// A plain loop: find_first_of looks each byte up in the set with a call of its own, which
// made this the largest cost of writing the table after the parser.
bool NeedsQuotes(std::string_view field) {
    return std::any_of(field.begin(), field.end(),
                       [](char c) { return c == ';' || c == '"' || c == '\r' || c == '\n'; });
}

// A spreadsheet runs a cell that begins so as a formula ("=HYPERLINK(...)" from a hostile
// dump); an apostrophe before it makes the cell text. "-" is left alone: decision numbers
// of real dumps begin with it, and a spreadsheet reads "-1" as a number, never a call.
bool WouldRunAsFormula(std::string_view field) {
    return !field.empty() &&
           std::string_view("=+@\t\r").find(field.front()) != std::string_view::npos;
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
        m_buffer = "\xEF\xBB\xBF";
        std::vector<std::string_view> titles;
        for (const ExportColumn& column : columns) {
            titles.push_back(column.title);
        }
        appendRow(titles);
    }

    void writeRow(std::span<const std::string_view> cells) override {
        appendRow(cells);
        ++m_rows;
    }

    void finish() override {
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
    void appendRow(std::span<const std::string_view> cells) {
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

    void appendField(std::string_view field) {
        const std::optional<std::string_view> kept = KeptBeforeCutMark(field, kLongestCsvCell);
        if (kept) {
            ++m_cut;
        }
        const std::string_view text = kept.value_or(field);
        const bool quoted = NeedsQuotes(text) || (kept && NeedsQuotes(kCutMark));
        if (quoted) {
            m_buffer += '"';
        }
        if (WouldRunAsFormula(text)) {
            m_buffer += '\'';
        }
        appendText(text, quoted);
        if (kept) {
            appendText(kCutMark, quoted);
        }
        if (quoted) {
            m_buffer += '"';
        }
    }

    // A long value goes out in pieces, never held whole in the buffer.
    void appendText(std::string_view text, bool quoted) {
        while (!text.empty()) {
            std::string_view piece = text.substr(0, kFlushAt);
            const size_t quote = quoted ? piece.find('"') : std::string_view::npos;
            if (quote != std::string_view::npos) {
                piece = piece.substr(0, quote + 1);
            }
            m_buffer += piece;
            if (quote != std::string_view::npos) {
                m_buffer += '"';
            }
            text.remove_prefix(piece.size());
            if (m_buffer.size() >= kFlushAt) {
                flush();
            }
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
