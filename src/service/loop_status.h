#pragma once

#include <sys/types.h>
#include <optional>
#include <string>

namespace vardex {

// What the running loop is doing, kept in "vardex.status" in the program folder so that
// `vardex status` can tell it from another process.
struct LoopStatus {
    pid_t pid = 0;
    std::string updated;  // "DD.MM.YYYY hh:nn:ss"
    std::string text;
};

std::string LoopStatusPath();
// Written atomically; failures are ignored (the status is a convenience).
void WriteLoopStatus(const std::string& text);
void RemoveLoopStatus();
// The status of a loop that still runs; nothing when there is none or it has ended.
// Throws FileError when something other than a small regular file is in its place.
std::optional<LoopStatus> ReadLoopStatus();

}  // namespace vardex
