/*
 * Renders the monitor facts, the plugin check's verdict and the loop's own report as one JSON
 * object through JsonWriter. Each key call is followed by exactly one value, null, object or
 * array, so the writer's nesting stays balanced. Every time is given as seconds since 1970 UTC.
 * Absent optional facts become null instead of missing keys. The exception is next_run, which a
 * slot without a matching next-run entry leaves out.
 */
#include "monitor/status_json.h"

#include "common/date_time.h"
#include "monitor/json_writer.h"

#include <algorithm>
#include <chrono>

namespace vardex {
namespace {

// Pairs the slot's cycle record with the next-run entries that carry the same slot number. Each
// match writes the two next_run keys.
void SlotObject(JsonWriter& json, const MonitorFacts& facts, int slot) {
    const SlotCycles& cycles = facts.record.slot(slot);
    json.beginObject().key("slot").value(slot);
    for (const SlotNextRun& next : facts.nextRuns) {
        if (next.slot != slot) {
            continue;
        }
        json.key("next_run");
        // Both branches write exactly one value, so next_run is never left without one. A missing
        // time becomes null.
        next.time ? json.value(UnixSeconds(*next.time)) : json.null();
        json.key("next_run_problem");
        next.problem.empty() ? json.null() : json.value(next.problem);
    }
    json.key("last_archive_path");
    cycles.lastArchivePath.empty() ? json.null() : json.value(cycles.lastArchivePath);
    json.key("last_archive_time").value(cycles.lastArchiveTime);
    json.key("last_archive_size_bytes").value(cycles.lastArchiveSize);
    json.key("last_archive_entries").value(cycles.lastArchiveEntries);
    json.key("last_attempt_time").value(cycles.lastAttemptTime);
    json.key("last_result");
    // CycleResult::None becomes null instead of a name, as for a slot that has never run.
    cycles.lastResult == CycleResult::None ? json.null()
                                           : json.value(CycleResultName(cycles.lastResult));
    json.key("last_cycle_polls").value(cycles.lastCyclePolls);
    json.key("given_up_cycles").value(cycles.givenUpCycles);
    json.key("last_archive_signature_verified").value(cycles.lastArchiveSigned);
    json.key("last_archive_signature_problem");
    cycles.signatureProblem.empty() ? json.null() : json.value(cycles.signatureProblem);
    json.key("last_archive_volume_problem");
    cycles.volumeProblem.empty() ? json.null() : json.value(cycles.volumeProblem);
    json.endObject();
}

// A state file's display time as seconds since 1970 UTC, as every time of the status;
// null when the text is none.
void OptionalTime(JsonWriter& json, const std::string& displayTime) {
    // The caller has already written the key. Either branch writes its single value, and text that
    // does not parse as a display time becomes null.
    if (const auto moment = ParseDisplayTime(displayTime)) {
        json.value(UnixSeconds(*moment));
    } else {
        json.null();
    }
}

}  // namespace

std::string StatusJson(const MonitorFacts& facts, const PluginCheck& check,
                       const StatusParts& parts) {
    JsonWriter json;
    json.beginObject();
    json.key("version").value(parts.version);
    json.key("time").value(UnixSeconds(facts.now));
    json.key("check").beginObject();
    json.key("state").value(CheckStateName(check.state));
    json.key("exit_code").value(check.exitCode());
    json.key("line").value(check.line);
    json.endObject();

    const Freshness& freshness = facts.freshness;
    json.key("stale_hours").value(freshness.staleHours);
    json.key("stale").value(freshness.stale);
    json.key("newest_archive");
    if (freshness.newest) {
        // The age is taken from facts.now, the same moment written as "time" above, so the two
        // agree.
        const auto age =
            std::chrono::duration_cast<std::chrono::seconds>(facts.now - freshness.newest->written);
        json.beginObject();
        json.key("slot").value(freshness.newest->slot);
        json.key("path").value(freshness.newest->path);
        json.key("time").value(UnixSeconds(freshness.newest->written));
        // Within the clocks' skew an archive may be dated a little ahead: no negative age.
        json.key("age_seconds").value(std::max<std::int64_t>(0, age.count()));
        json.key("size_bytes").value(freshness.newest->size);
        json.endObject();
    } else {
        json.null();
    }

    json.key("archive_ahead_of_clock");
    if (facts.aheadOfClock) {
        json.beginObject();
        json.key("slot").value(facts.aheadOfClock->slot);
        json.key("path").value(facts.aheadOfClock->path);
        json.key("time").value(UnixSeconds(facts.aheadOfClock->written));
        json.endObject();
    } else {
        json.null();
    }

    json.key("slots").beginArray();
    // The array follows the order of usedSlots. Slots not listed there are omitted.
    for (const int slot : facts.usedSlots) {
        SlotObject(json, facts, slot);
    }
    json.endArray();
    json.key("refused_submissions").value(facts.record.refusedSubmissions);
    json.key("certificate_not_after").value(facts.record.certNotAfter);
    json.key("private_key_not_after").value(facts.record.keyNotAfter);
    json.key("settings_findings").beginArray();
    for (const std::string& finding : facts.settingsFindings) {
        json.value(finding);
    }
    json.endArray();

    // "running" is true exactly when the loop reported itself, which also decides whether "loop"
    // is an object or null.
    json.key("running").value(parts.loop.has_value());
    json.key("loop");
    if (parts.loop) {
        json.beginObject();
        // The pid is widened to std::int64_t for the writer, and so is attempts below.
        json.key("pid").value(std::int64_t(parts.loop->pid));
        json.key("status").value(parts.loop->text);
        OptionalTime(json.key("updated"), parts.loop->updated);
        json.endObject();
    } else {
        json.null();
    }
    json.key("start_failures");
    if (parts.startFailures) {
        json.beginObject();
        // "since" is display text from the state file and is converted to Unix seconds like every
        // other time.
        OptionalTime(json.key("since"), parts.startFailures->since);
        json.key("attempts").value(std::int64_t(parts.startFailures->attempts));
        json.key("reason").value(parts.startFailures->reason);
        json.endObject();
    } else {
        json.null();
    }
    json.endObject();
    return json.text();
}

}  // namespace vardex
