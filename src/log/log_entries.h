#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vardex {

// What a row of the log viewer stands for, by its text; the viewer colours it.
enum class LogRowKind {
    Plain,
    Error,                // "ошибка" anywhere in the text
    RegistrySaved,        // "реестр получен и сохранен в файле"
    RegistryNotReceived,  // "реестр не получен по причине"
};

// Letter case does not matter; the first kind in the order above that matches wins.
LogRowKind ClassifyLogText(std::string_view utf8);

// At most this many characters of an entry's text are kept.
inline constexpr std::size_t kLogTextLimit = 1000;

// One entry of the work log: a dated line with the undated lines that follow it.
struct LogEntry {
    // Not ok() for undated lines at the very start of the file (a log cut in the middle
    // of an entry): they are kept as an entry of their own without date and time.
    std::chrono::year_month_day date{};
    std::chrono::seconds time{0};  // since midnight
    std::string text;              // UTF-8; continuation lines joined with a blank
    std::size_t line = 0;          // index of the entry's first line, from 0
    LogRowKind kind = LogRowKind::Plain;

    bool dated() const { return date.ok(); }
};

// "DD.MM.YYYY" and "hh:mm:ss"; empty for an undated entry.
std::string FormatEntryDate(const LogEntry& entry);
std::string FormatEntryTime(const LogEntry& entry);

struct LogReadResult {
    std::vector<LogEntry> entries;
    // Empty when the whole file was read. Otherwise why reading stopped, naming the line;
    // the entries before that line are in `entries`.
    std::string error;
};

// Reports the share of the text read so far, 0..100, whenever it grows.
using LogReadProgress = std::function<void(int percent)>;

// Reads a work log from its Windows-1251 bytes. Lines end in CR LF, LF or CR. Empty lines
// are skipped but counted in `line`; a line not beginning with a digit continues the
// entry before it; a line beginning with a digit must carry "yyyy-mm-dd hh:nn:ss" in its
// first 19 characters, its text begins at the 21st. A line whose date or time is not
// valid ends the reading.
LogReadResult ParseWorkLog(std::string_view cp1251, const LogReadProgress& progress = {});

// The same for the file at the path. Throws FileError when it cannot be read.
LogReadResult ReadWorkLogFile(const std::string& path, const LogReadProgress& progress = {});

}  // namespace vardex
