/*
 * Counts failed starts in a three-line state file of attempts, start time of the run and last
 * reason. The work log gets a line when the reason changes, and the mail goes out once per run of
 * failures. NoteGoodStart removes the file and logs the recovery.
 */
#include "service/start_failures.h"

#include "common/clock.h"
#include "common/date_time.h"
#include "common/files.h"
#include "common/program_folder.h"
#include "common/text.h"
#include "exchange/exchange_notice.h"
#include "log/work_log.h"
#include "service/state_file.h"

#include <unistd.h>

#include <algorithm>
#include <climits>

namespace vardex {
namespace {

// The file is read line by line, so a line break inside the reason would shift its fields.
std::string OneLine(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
    return text;
}

// An unreadable record is treated like no record, so a failed start is still counted from a fresh
// one.
std::optional<StartFailures> ReadStartFailuresQuietly() {
    try {
        return ReadStartFailures();
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool KeepStartFailures(const StartFailures& failures) {
    try {
        WriteFileAtomically(StartFailuresPath(), std::to_string(failures.attempts) + "\n" +
                                                     failures.since + "\n" + failures.reason +
                                                     "\n");
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Settings are loaded again from the file, since the failed start may not have loaded them.
void MailStartFailure(const std::string& reason, const std::string& settingsPath) {
    SettingsStore settings;
    try {
        LoadSettings(settings, settingsPath);
    } catch (const std::exception&) {
        return;  // no settings, no mail server to tell
    }
    if (ErrorMailsWanted(settings)) {
        SendReport(settings, kStartFailureSubject,
                   std::string(kStartFailureSubject) + " " + NoticeTime() + ". " + reason +
                       "\nСледующие ошибки запуска не сообщаются до удачного запуска службы.",
                   "сообщение об ошибке запуска", " по причине: ");
    }
}

}  // namespace

std::string StartFailuresPath() {
    return StateFolder() + "vardex.startfail";
}

std::optional<StartFailures> ReadStartFailures() {
    const std::optional<std::string> data = ReadStateFile(StartFailuresPath());
    if (!data) {
        return std::nullopt;
    }
    const std::vector<std::string> lines = Split(*data, '\n');
    // A record with fewer than three lines counts as no record.
    if (lines.size() < 3) {
        return std::nullopt;
    }
    // A count below 1 or one that does not parse invalidates the whole record.
    const auto attempts = ParseInteger(lines[0], 1, LLONG_MAX);
    if (!attempts) {
        return std::nullopt;
    }
    // Shown on a terminal and in the window: a planted file must not reach them with
    // escape sequences.
    return StartFailures{SingleLine(lines[1]), *attempts, SingleLine(lines[2])};
}

std::string StartFailuresText(const StartFailures& failures) {
    return "Ошибка запуска: " + failures.reason +
           " (попыток: " + std::to_string(failures.attempts) + " с " + failures.since + ")";
}

StartFailures NoteStartFailure(const std::string& reason, const std::string& settingsPath) {
    const std::optional<StartFailures> previous = ReadStartFailuresQuietly();
    // A first failure starts a new record with the current time and 0 attempts, which becomes 1
    // below.
    StartFailures failures = previous.value_or(StartFailures{FormatDisplayTime(Now()), 0, {}});
    // Saturates instead of overflowing; for example, 4 becomes 5, while LLONG_MAX stays LLONG_MAX.
    failures.attempts = std::min(failures.attempts, LLONG_MAX - 1) + 1;
    failures.reason = OneLine(reason);
    const bool kept = KeepStartFailures(failures);
    // The work log hears the first failure, each change of reason, and every failure whose record
    // could not be written.
    if (!kept || !previous || previous->reason != failures.reason) {
        WriteWorkLog("Ошибка запуска: " + reason);
    }
    // Mail needs the record to have been written; otherwise the next attempt would find no
    // previous record and mail again.
    if (kept && !previous) {
        MailStartFailure(reason, settingsPath);
    }
    return failures;
}

void NoteGoodStart() {
    // The record is read before it is removed, so that the log line can name the time and the
    // count; without a record, unlink just fails and nothing is logged.
    const std::optional<StartFailures> previous = ReadStartFailuresQuietly();
    ::unlink(StartFailuresPath().c_str());
    if (previous) {
        WriteWorkLog("Служба запущена после ошибок запуска с " + previous->since +
                     " (попыток: " + std::to_string(previous->attempts) + ")");
    }
}

}  // namespace vardex
