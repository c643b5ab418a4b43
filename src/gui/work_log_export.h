#pragma once

#include "log/log_entries.h"

#include <string>
#include <vector>

namespace vardex {

enum class LogExportFormat { Xlsx, Csv };

// Writes the entries, in the given order, as a table of date, time and text; the
// workbook's title is "Разбор лога " and the log's file name. Throws ExportError.
void ExportLogEntries(const std::vector<const LogEntry*>& entries, LogExportFormat format,
                      const std::string& path, const std::string& logPath);

}  // namespace vardex
