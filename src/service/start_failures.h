#pragma once

#include "settings/settings_file.h"

#include <optional>
#include <string>

namespace vardex {

// A run of failed starts of the program's loop, ended by a good start. systemd starts
// a new process for every attempt, so the run is kept in "vardex.startfail" in the
// program folder.
struct StartFailures {
    std::string since;  // "DD.MM.YYYY hh:nn:ss" of the first failure
    long long attempts = 0;
    std::string reason;  // of the latest failure, on one line
};

inline constexpr const char* kStartFailureSubject = "Ошибка запуска службы";

std::string StartFailuresPath();

// The run of failures so far; nothing after a good start. Throws FileError when
// something other than a small regular file is in its place.
std::optional<StartFailures> ReadStartFailures();

// "Ошибка запуска: <reason> (попыток: N с <since>)", for `vardex status` and systemd.
std::string StartFailuresText(const StartFailures& failures);

// A start failed for the reason: the run is counted in its file. The first failure of a
// run is written to the work log as "Ошибка запуска: <reason>" and mailed to EMAIL
// unless MAILERR is "0"; a later one is logged only when its reason differs from the
// last, and never mailed, so that a service tried again every few minutes for hours
// tells its administrator once. When the run cannot be kept, every failure is logged
// and none is mailed, rather than one mail per attempt. Never throws.
StartFailures NoteStartFailure(const std::string& reason,
                               const std::string& settingsPath = SettingsFilePath());

// The program started: a run of failures ends, with a work-log line saying so.
void NoteGoodStart();

}  // namespace vardex
