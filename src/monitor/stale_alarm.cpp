/*
 * Turns each freshness evaluation into at most one notice for the administrator: a stale notice
 * when the registry turns stale, repeated every STALEHOURS while it stays stale, and one notice
 * that it was received again. StaleAlarm keeps whether the alarm is raised, its threshold and when
 * it last told. state and restore carry these three fields across a restart. statusText shares its
 * headline with the mailed text.
 */
#include "monitor/stale_alarm.h"

#include "common/date_time.h"

#include <chrono>

namespace vardex {
namespace {

// Shared by StaleText and statusText, so the status line and the mail open with the same words.
std::string StaleHeadline(int hours) {
    return "Реестр не обновлялся более " + std::to_string(hours) + " ч.";
}

}  // namespace

std::string StaleText(const Freshness& freshness) {
    std::string text = StaleHeadline(freshness.staleHours) + ": ";
    // A known newest archive is named with its save time. Otherwise the text says there is none,
    // adding the program's start time when it is known.
    if (freshness.newest) {
        return text + "последний архив " + freshness.newest->path + " сохранен " +
               FormatDisplayTime(freshness.newest->written);
    }
    text += "ни одного архива";
    if (freshness.runningSince) {
        text += " с запуска программы " + FormatDisplayTime(*freshness.runningSince);
    }
    return text;
}

std::optional<AlarmNotice> StaleAlarm::update(const Freshness& freshness, LocalTime now) {
    // A threshold of zero or less turns the alarm off. Clearing m_raised means that turning it
    // back on does not first send a "received again" notice.
    if (freshness.staleHours <= 0) {
        m_raised = false;  // turned off: nothing more to tell
        return std::nullopt;
    }
    if (!freshness.stale) {
        // Without any archive a restart begins the count from its own start again: no
        // archive came, so the alarm stays as it was.
        if (!m_raised || !freshness.newest) {
            return std::nullopt;
        }
        m_raised = false;
        std::string text = "Реестр снова получен";
        if (freshness.newest) {
            text += ": архив " + freshness.newest->path + " сохранен " +
                    FormatDisplayTime(freshness.newest->written);
        }
        return AlarmNotice{kFreshAgainSubject, text, "сообщение о возобновлении получения реестра"};
    }
    // Repeats are spaced by the current threshold. With 24 hours and a last notice at 08:00,
    // nothing is sent at 07:59 the next day, and a notice is sent at 08:00.
    if (m_raised && now - m_lastNotice < std::chrono::hours(freshness.staleHours)) {
        return std::nullopt;
    }
    m_raised = true;
    // The threshold at the time of raising is kept, so statusText shows the hours the notice
    // reported.
    m_hours = freshness.staleHours;
    m_lastNotice = now;
    return AlarmNotice{kStaleSubject, StaleText(freshness), "сообщение об устаревшем реестре"};
}

std::optional<RaisedAlarm> StaleAlarm::state() const {
    if (!m_raised) {
        return std::nullopt;
    }
    return RaisedAlarm{m_lastNotice, m_hours};
}

// nullopt lowers the alarm and leaves the old time and hours as they were. These are unused while
// it is lowered.
void StaleAlarm::restore(const std::optional<RaisedAlarm>& state) {
    m_raised = state.has_value();
    if (state) {
        m_lastNotice = state->lastNotice;
        m_hours = state->hours;
    }
}

std::string StaleAlarm::statusText() const {
    return m_raised ? StaleHeadline(m_hours) : std::string();
}

}  // namespace vardex
