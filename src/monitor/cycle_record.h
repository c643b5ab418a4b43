#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vardex {

// How a slot's last cycle ended.
enum class CycleResult {
    None,       // no cycle recorded yet
    Saved,      // an archive was saved
    Unchanged,  // the registry had not changed since the last request (REQDATA)
    GivenUp,    // no archive: every submission failed, or polling was given up
};

// What the monitoring forms know of one slot's cycles. Times are seconds since 1970 UTC.
struct SlotCycles {
    std::optional<std::int64_t> lastArchiveTime;
    std::string lastArchivePath;
    std::optional<std::uint64_t> lastArchiveSize;
    // Absent when the archive could not be counted.
    std::optional<std::uint64_t> lastArchiveEntries;
    std::optional<std::int64_t> lastAttemptTime;  // the end of the last cycle
    CycleResult lastResult = CycleResult::None;
    int lastCyclePolls = 0;
    int givenUpCycles = 0;  // consecutive; an archive saved ends the run
    // Whether the registry operator's signature of the last archive saved verified, and
    // why not; absent when it was not checked (an archive found on disk at start).
    std::optional<bool> lastArchiveSigned;
    std::string signatureProblem;
    std::string volumeProblem;  // the last archive is empty or shrank beyond DUMP_SHRINK
};

// The facts no other file holds, kept across restarts in "vardex.cycles" beside
// vardex.status.
struct CycleRecord {
    std::array<SlotCycles, 3> cycles;
    std::uint64_t refusedSubmissions = 0;  // submissions that obtained no request code
    // The signing certificate's end of validity and its private key's, when known.
    std::optional<std::int64_t> certNotAfter;
    std::optional<std::int64_t> keyNotAfter;
    // The stale-registry alarm while raised: its last notice and the hours it was for.
    std::optional<std::int64_t> staleNoticeTime;
    int staleNoticeHours = 0;

    SlotCycles& slot(int number) { return cycles.at(size_t(number - 1)); }
    const SlotCycles& slot(int number) const { return cycles.at(size_t(number - 1)); }
};

// "saved", "unchanged", "given_up"; empty for None.
std::string_view CycleResultName(CycleResult result);

// key=value lines. Unknown keys and unreadable values are skipped, so that a record
// written by another version still gives what it can.
std::string FormatCycleRecord(const CycleRecord& record);
CycleRecord ParseCycleRecord(std::string_view text);

std::string CycleRecordPath();
// An empty record when there is no file yet. Throws FileError when something other
// than a small regular file is in its place.
CycleRecord ReadCycleRecord(const std::string& path = CycleRecordPath());
// Atomically; throws FileError.
void WriteCycleRecord(const CycleRecord& record, const std::string& path = CycleRecordPath());

}  // namespace vardex
