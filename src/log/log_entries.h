#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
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
// entry before it; a line beginning with a digit must begin with "yyyy-mm-dd hh:nn:ss"
// exactly as the writer puts it (ASCII digits and these separators) and a blank, after
// which its text begins. A line whose date or time is not valid ends the reading.
LogReadResult ParseWorkLog(std::string_view cp1251, const LogReadProgress& progress = {});

// The writer moves the log aside at 5 MiB, so even a log whose moves kept failing for
// a long time stays far below this.
inline constexpr std::uint64_t kLargestViewedLog = std::uint64_t(64) * 1024 * 1024;

// The same for the file at the path. Throws FileError when it cannot be read or is larger
// than kLargestViewedLog.
LogReadResult ReadWorkLogFile(const std::string& path, const LogReadProgress& progress = {});

}  // namespace vardex
