/*
 * Converts the per-slot cycle facts and a few shared ones between CycleRecord and key=value text,
 * and reads and writes that text as a file. FormatCycleRecord writes the shared keys, then each
 * slot's keys prefixed "slotN.", leaving out absent values. ParseCycleRecord reads line by line
 * and ignores what it cannot use, so a damaged file still yields its readable fields. A missing
 * file reads as an empty record.
 */
#include "monitor/cycle_record.h"

#include "common/files.h"
#include "common/program_folder.h"
#include "common/text.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <limits>

namespace vardex {
namespace {

// Largest file size ReadCycleRecord will read, 64 KiB.
constexpr std::uint64_t kRecordLimit = 64 * 1024;

// The named results. None is left out; it stays the default when no name matches.
constexpr std::array kResults = {CycleResult::Saved, CycleResult::Unchanged, CycleResult::GivenUp};

// Keys look like "slot2.last_result". The parser relies on a single digit at index 4 and a dot at
// index 5.
std::string SlotKey(int slot, std::string_view name) {
    return "slot" + std::to_string(slot) + "." + std::string(name);
}

template <typename Number>
std::optional<Number> ReadNumber(std::string_view text) {
    const auto value = ParseInteger(text);
    if (!value || *value < (long long)std::numeric_limits<Number>::min() ||
        (unsigned long long)*value > (unsigned long long)std::numeric_limits<Number>::max()) {
        return std::nullopt;
    }
    return Number(*value);
}

// A line break in a value would end the entry early and be read as another key. This is why the
// problem texts pass through SingleLine.
void AddLine(std::string& text, const std::string& key, const std::string& value) {
    text += key + "=" + value + "\n";
}

template <typename Number>
void AddOptional(std::string& text, const std::string& key, const std::optional<Number>& value) {
    if (value) {
        AddLine(text, key, std::to_string(*value));
    }
}

// Unknown names are ignored. Unreadable counters become 0 and unreadable optional numbers become
// absent. last_archive_signed is taken only as exactly 0 or 1; any other value leaves the field as
// it was.
void ReadSlotValue(SlotCycles& slot, std::string_view name, std::string_view value) {
    if (name == "last_archive_time") {
        slot.lastArchiveTime = ReadNumber<std::int64_t>(value);
    } else if (name == "last_archive_path") {
        slot.lastArchivePath = std::string(value);
    } else if (name == "last_archive_size") {
        slot.lastArchiveSize = ReadNumber<std::uint64_t>(value);
    } else if (name == "last_archive_entries") {
        slot.lastArchiveEntries = ReadNumber<std::uint64_t>(value);
    } else if (name == "last_attempt_time") {
        slot.lastAttemptTime = ReadNumber<std::int64_t>(value);
    } else if (name == "last_result") {
        for (const CycleResult result : kResults) {
            if (value == CycleResultName(result)) {
                slot.lastResult = result;
            }
        }
    } else if (name == "last_cycle_polls") {
        slot.lastCyclePolls = ReadNumber<int>(value).value_or(0);
    } else if (name == "given_up_cycles") {
        slot.givenUpCycles = ReadNumber<int>(value).value_or(0);
    } else if (name == "last_archive_signed" && (value == "0" || value == "1")) {
        slot.lastArchiveSigned = value == "1";
    } else if (name == "signature_problem") {
        slot.signatureProblem = std::string(value);
    } else if (name == "volume_problem") {
        slot.volumeProblem = std::string(value);
    }
}

}  // namespace

std::string_view CycleResultName(CycleResult result) {
    switch (result) {
        case CycleResult::Saved:
            return "saved";
        case CycleResult::Unchanged:
            return "unchanged";
        case CycleResult::GivenUp:
            return "given_up";
        case CycleResult::None:
            break;
    }
    return "";
}

std::string FormatCycleRecord(const CycleRecord& record) {
    std::string text;
    // The three counters are written even when zero; the other fields are written only when
    // present.
    AddLine(text, "refused_submissions", std::to_string(record.refusedSubmissions));
    AddOptional(text, "cert_not_after", record.certNotAfter);
    AddOptional(text, "key_not_after", record.keyNotAfter);
    if (record.staleNoticeTime) {
        AddLine(text, "stale_notice_time", std::to_string(*record.staleNoticeTime));
        AddLine(text, "stale_notice_hours", std::to_string(record.staleNoticeHours));
    }
    // All three slots are written, used or not, so a slot dropped from the settings keeps its
    // facts.
    for (int n = 1; n <= int(record.cycles.size()); ++n) {
        const SlotCycles& slot = record.slot(n);
        AddOptional(text, SlotKey(n, "last_archive_time"), slot.lastArchiveTime);
        if (!slot.lastArchivePath.empty()) {
            AddLine(text, SlotKey(n, "last_archive_path"), slot.lastArchivePath);
        }
        AddOptional(text, SlotKey(n, "last_archive_size"), slot.lastArchiveSize);
        AddOptional(text, SlotKey(n, "last_archive_entries"), slot.lastArchiveEntries);
        AddOptional(text, SlotKey(n, "last_attempt_time"), slot.lastAttemptTime);
        if (slot.lastResult != CycleResult::None) {
            AddLine(text, SlotKey(n, "last_result"), std::string(CycleResultName(slot.lastResult)));
        }
        AddLine(text, SlotKey(n, "last_cycle_polls"), std::to_string(slot.lastCyclePolls));
        AddLine(text, SlotKey(n, "given_up_cycles"), std::to_string(slot.givenUpCycles));
        if (slot.lastArchiveSigned) {
            AddLine(text, SlotKey(n, "last_archive_signed"), *slot.lastArchiveSigned ? "1" : "0");
        }
        if (!slot.signatureProblem.empty()) {
            AddLine(text, SlotKey(n, "signature_problem"), SingleLine(slot.signatureProblem));
        }
        if (!slot.volumeProblem.empty()) {
            AddLine(text, SlotKey(n, "volume_problem"), SingleLine(slot.volumeProblem));
        }
    }
    return text;
}

CycleRecord ParseCycleRecord(std::string_view text) {
    CycleRecord record;
    // Lines without "=" are skipped. The key ends at the first "=", so a value may itself contain
    // "=".
    for (const std::string& line : Split(text, '\n')) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            continue;
        }
        const std::string_view key = std::string_view(line).substr(0, equals);
        const std::string_view value = std::string_view(line).substr(equals + 1);
        if (key == "refused_submissions") {
            record.refusedSubmissions = ReadNumber<std::uint64_t>(value).value_or(0);
        } else if (key == "cert_not_after") {
            record.certNotAfter = ReadNumber<std::int64_t>(value);
        } else if (key == "key_not_after") {
            record.keyNotAfter = ReadNumber<std::int64_t>(value);
        } else if (key == "stale_notice_time") {
            record.staleNoticeTime = ReadNumber<std::int64_t>(value);
        } else if (key == "stale_notice_hours") {
            record.staleNoticeHours = ReadNumber<int>(value).value_or(0);
        } else if (key.size() > 6 && key.starts_with("slot") && key[5] == '.' && key[4] >= '1' &&
                   key[4] <= '3') {
            ReadSlotValue(record.slot(key[4] - '0'), key.substr(6), value);
        }
    }
    return record;
}

// The folder is joined with no separator added.
std::string CycleRecordPath() {
    return StateFolder() + "vardex.cycles";
}

CycleRecord ReadCycleRecord(const std::string& path) {
    struct stat st {};
    // An empty record is returned only when the path does not exist. lstat does not follow
    // symbolic links, so a dangling link is not "missing". Any other lstat failure is left to
    // ReadRegularFile.
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) {
        return {};
    }
    // Anything but a small regular file is refused without waiting on it.
    return ParseCycleRecord(ReadRegularFile(path, kRecordLimit));
}

void WriteCycleRecord(const CycleRecord& record, const std::string& path) {
    // The whole text is formatted first and then written atomically, so a reader sees the old file
    // or the new one.
    WriteFileAtomically(path, FormatCycleRecord(record));
}

}  // namespace vardex
