#pragma once

#include <array>
#include <string_view>

namespace vardex {

// The periodicities of a request slot; the index is what vardex.ini stores.
enum class Periodicity {
    Periodic = 0,
    Daily = 1,
    Workdays = 2,
    Weekends = 3,
    Monday = 4,
    Tuesday = 5,
    Wednesday = 6,
    Thursday = 7,
    Friday = 8,
    Saturday = 9,
    Sunday = 10,
    DayOfMonth = 11,
};

inline constexpr int kSlotNotUsed = -1;

inline constexpr std::array<std::string_view, 12> PeriodicityNames{
    "Периодически",
    "Ежедневно",
    "Рабочие дни (Пн-Пт)",
    "Выходные дни (Сб-Вс)",
    "Понедельник",
    "Вторник",
    "Среда",
    "Четверг",
    "Пятница",
    "Суббота",
    "Воскресенье",
    "Указанный день",
};

// The name of a periodicity index; throws std::out_of_range outside 0..11.
std::string_view PeriodicityName(int index);

}  // namespace vardex
