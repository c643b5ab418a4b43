/*
 * Keeps a small status file in the state folder that a running loop rewrites and other processes
 * read. It holds three lines: the writer's pid, the time of writing and the status text.
 * ReadLoopStatus uses the file only while that pid still exists.
 */
#include "service/loop_status.h"

#include "service/state_file.h"

#include "common/clock.h"
#include "common/date_time.h"
#include "common/files.h"
#include "common/program_folder.h"
#include "common/text.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

namespace vardex {

std::string LoopStatusPath() {
    return StateFolder() + "vardex.status";
}

void WriteLoopStatus(const std::string& text) {
    try {
        // Atomic replacement means a reader sees either the old file or the new one, never half of
        // one.
        WriteFileAtomically(LoopStatusPath(), std::to_string(::getpid()) + "\n" +
                                                  FormatDisplayTime(Now()) + "\n" + text + "\n");
    } catch (const std::exception&) {
    }
}

void RemoveLoopStatus() {
    ::unlink(LoopStatusPath().c_str());
}

std::optional<LoopStatus> ReadLoopStatus() {
    const std::optional<std::string> data = ReadStateFile(LoopStatusPath());
    if (!data) {
        return std::nullopt;
    }
    const std::vector<std::string> lines = Split(*data, '\n');
    // A status text that contains a newline is read back only up to that newline.
    if (lines.size() < 3) {
        return std::nullopt;
    }
    const auto pid = ParseInteger(lines[0]);
    // Signal 0 only probes; ESRCH means no such process, while any other failure, such as EPERM
    // for another user's process, still counts as alive.
    if (!pid || *pid <= 0 || (::kill(pid_t(*pid), 0) != 0 && errno == ESRCH)) {
        return std::nullopt;
    }
    // Shown on a terminal and in the window: a planted file must not reach them with
    // escape sequences.
    return LoopStatus{pid_t(*pid), SingleLine(lines[1]), SingleLine(lines[2])};
}

}  // namespace vardex
