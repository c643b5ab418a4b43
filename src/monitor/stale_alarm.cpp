#include "monitor/stale_alarm.h"

#include "common/date_time.h"

#include <chrono>

namespace vardex {
namespace {

std::string StaleHeadline(int hours) {
    return "Реестр не обновлялся более " + std::to_string(hours) + " ч.";
}

}  // namespace

std::string StaleText(const Freshness& freshness) {
    std::string text = StaleHeadline(freshness.staleHours) + ": ";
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
    if (freshness.staleHours <= 0) {
        m_raised = false;  // turned off: nothing more to tell
        return std::nullopt;
    }
    if (!freshness.stale) {
        if (!m_raised) {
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
    if (m_raised && now - m_lastNotice < std::chrono::hours(freshness.staleHours)) {
        return std::nullopt;
    }
    m_raised = true;
    m_hours = freshness.staleHours;
    m_lastNotice = now;
    return AlarmNotice{kStaleSubject, StaleText(freshness), "сообщение об устаревшем реестре"};
}

std::string StaleAlarm::statusText() const {
    return m_raised ? StaleHeadline(m_hours) : std::string();
}

}  // namespace vardex
