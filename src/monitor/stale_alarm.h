#pragma once

#include "common/clock.h"
#include "monitor/registry_freshness.h"

#include <optional>
#include <string>

namespace vardex {

// What the administrator must be told: logged, and mailed to EMAIL unless MAILERR is
// "0".
struct AlarmNotice {
    std::string subject;
    std::string text;
    std::string what;  // "сообщение ..." of the mail's log line
};

inline constexpr const char* kStaleSubject = "Реестр устарел";
inline constexpr const char* kFreshAgainSubject = "Реестр снова получен";

// A raised alarm as the cycle record keeps it, so that a restart neither tells again
// what was just told nor forgets to tell that the registry came back.
struct RaisedAlarm {
    LocalTime lastNotice{};
    int hours = 0;
};

// The stale-registry alarm of the running schedule: raised when the registry turns
// stale, raised again each further STALEHOURS while it stays so, and ended, once, by
// the first archive after it.
class StaleAlarm {
public:
    // The notice due at this evaluation, if any.
    std::optional<AlarmNotice> update(const Freshness& freshness, LocalTime now);
    bool raised() const { return m_raised; }
    std::optional<RaisedAlarm> state() const;
    void restore(const std::optional<RaisedAlarm>& state);
    // "Реестр не обновлялся более N ч." while raised, else empty.
    std::string statusText() const;

private:
    bool m_raised = false;
    int m_hours = 0;
    LocalTime m_lastNotice{};
};

// "Реестр не обновлялся более N ч.: последний архив PATH сохранен DD.MM.YYYY hh:nn:ss", or
// with no archive "...: ни одного архива с запуска программы DD.MM.YYYY hh:nn:ss".
std::string StaleText(const Freshness& freshness);

}  // namespace vardex
