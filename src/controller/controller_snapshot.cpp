/*
 * Turns a ControllerSnapshot into the status line's text without touching the controller, so it
 * can run on another thread from a copied snapshot. WaitText shows one wait, checked in this
 * order: the scheduler's countdown for each running slot, then the next poll's countdown, then the
 * start or submission wait. StatusLineText then adds the alarm through WithAlarm.
 */
#include "controller/controller_snapshot.h"

#include <algorithm>
#include <cstdio>

namespace vardex {
namespace {

std::string TwoDigits(long long value) {
    char text[8];
    // Pads to two digits, so 7 gives "07".
    std::snprintf(text, sizeof text, "%02lld", value);
    return text;
}

// "hh:nn:ss" of a span, "d hh:nn:ss" with the whole days; negative spans count as zero.
std::string SpanText(std::chrono::milliseconds span, bool withDays) {
    // Division truncates toward zero, so -1500 ms gives -1 and is clamped to 0. A span of 1999 ms
    // shows as one second.
    const long long seconds = std::max<long long>(0, span.count() / 1000);
    const long long days = seconds / 86400;
    // Without days, hours do not wrap: 90000 s gives "25:00:00". With days it gives "1 01:00:00".
    const long long rest = withDays ? seconds % 86400 : seconds;
    std::string text =
        TwoDigits(rest / 3600) + ":" + TwoDigits(rest / 60 % 60) + ":" + TwoDigits(rest % 60);
    return withDays ? std::to_string(days) + " " + text : text;
}

std::string WaitText(const ControllerSnapshot& snapshot, LocalTime now) {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    if (snapshot.scheduling) {
        std::string text = "Время до запроса кода: ";
        for (size_t slot = 0; slot < snapshot.slotRuns.size(); ++slot) {
            if (!snapshot.slotRuns[slot]) {
                continue;
            }
            const auto left = duration_cast<milliseconds>(snapshot.nextRunTime[slot] - now);
            // The array index is zero-based and the label one-based, so index 0 shows as T1.
            text += (slot == 0 ? "[T" : " [T") + std::to_string(slot + 1) + ": " +
                    SpanText(left, true) + "]";
        }
        return text;
    }
    if (snapshot.polling) {
        // The interval minus the time since ArmTime. Once the poll is overdue the difference is
        // negative and shows as 00:00:00.
        const auto left =
            snapshot.pollInterval - duration_cast<milliseconds>(now - snapshot.armTime);
        return "Время до запроса реестра: T" + std::to_string(snapshot.currentSlot) + ": " +
               SpanText(left, false);
    }
    // An attempt count below 2 means the wait before the first submission. From the second attempt
    // on, waitSeconds is the pause before the next retry.
    if (snapshot.submitAttempt < 2) {
        return snapshot.waitSeconds <= 0
                   ? "Ожидание запуска программы..."
                   : "Ожидание запуска программы " + std::to_string(snapshot.waitSeconds) + " сек.";
    }
    return "Ожидание отправки запроса " + std::to_string(snapshot.waitSeconds) + " сек.";
}

}  // namespace

std::string StatusLineText(const ControllerSnapshot& snapshot, LocalTime now) {
    return WithAlarm(WaitText(snapshot, now), snapshot.alarm);
}

std::string WithAlarm(std::string text, const std::string& alarm) {
    return alarm.empty() ? text : text + " — " + alarm;
}

}  // namespace vardex
