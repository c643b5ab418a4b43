/*
 * Turns MonitorFacts into a monitoring-plugin result. EvaluatePluginCheck collects findings, each
 * raising the state to at least its own severity. It joins their texts into one status line and
 * appends performance data after a pipe. UnknownPluginCheck builds the line when no facts could be
 * read. std::max works here because the enum orders Ok < Warning < Critical < Unknown.
 */
#include "monitor/plugin_check.h"

#include "common/date_time.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace vardex {
namespace {

std::string AgeText(std::chrono::seconds age) {
    // Whole hours once at least one has passed, otherwise whole minutes clamped at 0. For example,
    // 7200 s gives "2 ч назад", 150 s gives "2 мин назад", and -30 s gives "0 мин назад".
    const auto hours = std::chrono::duration_cast<std::chrono::hours>(age).count();
    if (hours > 0) {
        return std::to_string(hours) + " ч назад";
    }
    return std::to_string(std::max<long long>(0, age.count() / 60)) + " мин назад";
}

std::string PerformanceData(const MonitorFacts& facts) {
    // Each item follows the plugin form label=value;warn;crit;min. The age uses the stale limit as
    // its critical threshold, left empty when the alarm is off; for example, STALEHOURS 24 and a
    // 2-hour-old archive give age=7200s;;86400;0. Without an archive, only polls is written.
    std::string data;
    if (const auto& newest = facts.freshness.newest) {
        const auto age =
            std::chrono::duration_cast<std::chrono::seconds>(facts.now - newest->written);
        const int hours = facts.freshness.staleHours;
        data += "age=" + std::to_string(std::max<long long>(0, age.count())) + "s;;" +
                (hours > 0 ? std::to_string(hours * 3600LL) : "") +
                ";0 size=" + std::to_string(newest->size) + "B;;;0 ";
    }
    const auto slot = facts.lastCycleSlot();
    // Gives the polls of the slot whose cycle ended last, or 0 before any cycle.
    data += "polls=" + std::to_string(slot ? facts.record.slot(*slot).lastCyclePolls : 0) + ";;;0";
    return data;
}

}  // namespace

std::string_view CheckStateName(CheckState state) {
    switch (state) {
        case CheckState::Ok:
            return "OK";
        case CheckState::Warning:
            return "WARNING";
        case CheckState::Critical:
            return "CRITICAL";
        case CheckState::Unknown:
            break;
    }
    return "UNKNOWN";
}

PluginCheck EvaluatePluginCheck(const MonitorFacts& facts) {
    CheckState state = CheckState::Ok;
    std::vector<std::string> parts;
    const auto add = [&](CheckState severity, std::string text) {
        // Every finding, whatever its severity, also adds its text to the line.
        state = std::max(state, severity);
        parts.push_back(std::move(text));
    };

    const Freshness& freshness = facts.freshness;
    if (freshness.newest) {
        const auto age =
            std::chrono::duration_cast<std::chrono::seconds>(facts.now - freshness.newest->written);
        // The archive's date is shown for information and leaves the state unchanged.
        parts.push_back("реестр от " + FormatDisplayTime(freshness.newest->written) + " (" +
                        AgeText(age) + ")");
        if (freshness.stale) {
            add(CheckState::Critical,
                "реестр не обновлялся более " + std::to_string(freshness.staleHours) + " ч.");
        }
    } else {
        add(CheckState::Critical, "нет ни одного архива реестра");
    }
    if (facts.aheadOfClock) {
        // An archive dated ahead of the clock only warns; an empty path means the time came from
        // the cycle record, not from a file.
        add(CheckState::Warning,
            "время реестра T" + std::to_string(facts.aheadOfClock->slot) +
                " в будущем: " + FormatDisplayTime(facts.aheadOfClock->written) + " (" +
                (facts.aheadOfClock->path.empty() ? std::string("запись циклов")
                                                  : facts.aheadOfClock->path) +
                "), проверьте часы компьютера и время файла");
    }
    if (const auto slot = facts.lastCycleSlot()) {
        const SlotCycles& cycles = facts.record.slot(*slot);
        // Only the slot whose cycle ended last is judged, so an earlier given-up cycle of another
        // slot stops showing once a later cycle ends.
        if (cycles.lastResult == CycleResult::GivenUp) {
            add(CheckState::Warning, "реестр не получен в последнем цикле T" +
                                         std::to_string(*slot) +
                                         " (подряд: " + std::to_string(cycles.givenUpCycles) + ")");
        }
    }
    for (const int slot : facts.usedSlots) {
        const SlotCycles& cycles = facts.record.slot(slot);
        // The comparison is with an optional, so it holds only when a check ran and failed; an
        // unchecked signature (nullopt) raises nothing.
        if (cycles.lastArchiveSigned == false) {
            add(CheckState::Critical, "подпись последнего реестра T" + std::to_string(slot) +
                                          " не подтверждена: " + cycles.signatureProblem);
        }
        if (!cycles.volumeProblem.empty()) {
            add(CheckState::Warning, "последний реестр T" + std::to_string(slot) +
                                         " подозрительно мал: " + cycles.volumeProblem);
        }
    }
    if (const auto end = facts.certEnd()) {
        const LocalTime endTime = UnixSecondsToLocal(*end);
        // For example, with CERTTIME 30, an end 10 days ahead warns and an end already passed is
        // Critical; with CERTTIME 0, nothing warns before the end.
        if (endTime <= facts.now) {
            add(CheckState::Critical,
                "срок действия сертификата истек " + FormatDisplayDate(endTime));
        } else if (endTime < facts.now + std::chrono::days(facts.certWarnDays)) {
            add(CheckState::Warning,
                "срок действия сертификата истекает " + FormatDisplayDate(endTime));
        }
    }
    if (!facts.settingsFindings.empty()) {
        // Every finding makes the state Critical, but only the first one is quoted in the line.
        add(CheckState::Critical, "ошибка в настройках: " + facts.settingsFindings.front());
    }

    std::string line = "VARDEX " + std::string(CheckStateName(state)) + " -";
    for (size_t i = 0; i < parts.size(); ++i) {
        // Parts are joined with "; ", for example "VARDEX WARNING - реестр от ...; ...".
        line += (i == 0 ? " " : "; ") + parts[i];
    }
    return {state, line + " | " + PerformanceData(facts)};
}

PluginCheck UnknownPluginCheck(std::string_view reason) {
    // A pipe is replaced as well, because the plugin format would take anything after it as
    // performance data.
    std::string line = "VARDEX UNKNOWN - состояние не прочитано: " + std::string(reason);
    // One line: a reason may quote a file's text.
    std::replace_if(
        line.begin(), line.end(), [](char c) { return c == '\n' || c == '\r' || c == '|'; }, ' ');
    return {CheckState::Unknown, line};
}

}  // namespace vardex
