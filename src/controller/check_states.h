#pragma once

#include <string>

namespace vardex {

// What the memo check found, for the window's memo indicator.
struct MemoState {
    enum class Kind {
        Off,    // the daily check is off (JOTTINGCHECK is not "1")
        Quiet,  // the service's memo is the accepted one, or an older one
        Alert,  // a newer memo waits: blink and bring the window up
    };
    Kind kind = Kind::Off;
    std::string serviceVersion;   // Quiet and Alert: what the service announced
    std::string acceptedVersion;  // JOTTINGCURRVERSION
};

// What the update check found, for the window's update indicator and its boxes.
struct UpdateState {
    enum class Kind {
        Off,            // the daily check is off (UPDATECHECK is not "1")
        NotConfigured,  // UPDATECHECK is on but UPDATEURL is empty; message says so
        UpToDate,
        UpdateNeeded,  // blink, bring the window up and offer the update
        Failed,        // the query failed; message is its reason
    };
    Kind kind = Kind::Off;
    std::string latestVersion;   // UpToDate and UpdateNeeded
    std::string runningVersion;  // UpToDate and UpdateNeeded
    std::string message;         // NotConfigured and Failed
    // The user asked for this check (the indicator's click): an up-to-date program is
    // announced with kNoUpdateNeededText.
    bool announceUpToDate = false;
};

// The indicators' hints and the boxes' texts.
inline constexpr const char* kMemoOffHint =
    "Обновление памятки оператору связи не проверяется в автоматическом режиме";
inline constexpr const char* kMemoQuietHint =
    "Памятка оператору связи. Нажмите на индикатор для просмотра.";
inline constexpr const char* kMemoAlertHint =
    "Памятка оператору связи. Появилось новое обновление. Нажмите на индикатор!";
inline constexpr const char* kUpdateOffHint =
    "Обновление программы не проверяется в автоматическом режиме";
inline constexpr const char* kUpToDateHint = "Установлена актуальная версия программы";
inline constexpr const char* kUpdateNeededHint =
    "Требуется провести обновление. Нажмите на индикатор!";
inline constexpr const char* kNoUpdateNeededText =
    "Обновление не требуется. Вы используете самую последнюю версию программы.";
// A failed query's box: this line, CR LF, then the failure's message.
inline constexpr const char* kUpdateFailedText = "Не удалось проверить наличие обновлений.";

}  // namespace vardex
