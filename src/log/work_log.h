#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vardex {

// Size at which the work log is moved aside before the next line is written.
inline constexpr std::uint64_t kWorkLogRotationLimit = 5 * 1024 * 1024;

// The process-wide path of the work log; "vardex.log" in the current folder until the
// settings are loaded. An empty path means that no log is written.
void SetWorkLogPath(const std::string& path);
std::string WorkLogPath();

// Longest text of one log line, in characters; a longer one is cut and marked. The
// program's own lines are far shorter: this stops a text from outside (a service's
// answer, an error of a server) from flooding the log.
inline constexpr size_t kWorkLogLineLimit = 8 * 1024;

// Appends "yyyy-mm-dd hh:nn:ss text" and CR LF to the work log, in Windows-1251.
// Opens and closes the file for every line so that anyone may read it at any time.
// Never fails to its caller: a line that cannot be written is dropped.
void WriteWorkLog(const std::string& text);

// Sees every line as it is written (UTF-8, without time stamp and line break), for a
// terminal that follows the work; an empty function stops it. Runs on the writer's
// thread.
void SetWorkLogEcho(std::function<void(const std::string& line)> echo);

// The name the log is moved to on rotation: "<folder>/<name>yymmdd.log", and when that
// day's file exists already, "<name>yymmdd_2.log", "_3" and so on, so that no rotated
// log is ever overwritten.
std::string RotatedWorkLogName(const std::string& logPath);

}  // namespace vardex
