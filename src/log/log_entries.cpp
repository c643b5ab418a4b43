#include "log/log_entries.h"

#include "common/cp1251.h"
#include "common/files.h"
#include "log/letter_case.h"

#include <array>
#include <cstdio>
#include <optional>

namespace vardex {
namespace {

using namespace std::chrono;

bool IsLeadByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

// Byte offsets of the first characters of a line; a stamp needs 20 of them, and a 21st
// when text follows.
struct CharOffsets {
    std::array<size_t, 21> at{};
    size_t count = 0;  // how many of `at` the line has

    explicit CharOffsets(std::string_view line) {
        for (size_t i = 0; i < line.size() && count < at.size(); ++i) {
            if (IsLeadByte(line[i])) {
                at[count++] = i;
            }
        }
    }

    // The number written with ASCII digits at the characters first..first+length-1.
    std::optional<int> number(std::string_view line, size_t first, size_t length) const {
        int value = 0;
        for (size_t k = first; k < first + length; ++k) {
            const size_t end = k + 1 < count ? at[k + 1] : line.size();
            if (k >= count || end - at[k] != 1 || line[at[k]] < '0' || line[at[k]] > '9') {
                return std::nullopt;
            }
            value = value * 10 + (line[at[k]] - '0');
        }
        return value;
    }
};

bool ReadStamp(std::string_view line, const CharOffsets& chars, LogEntry& entry) {
    const auto year = chars.number(line, 0, 4);
    const auto month = chars.number(line, 5, 2);
    const auto day = chars.number(line, 8, 2);
    const auto hour = chars.number(line, 11, 2);
    const auto minute = chars.number(line, 14, 2);
    const auto second = chars.number(line, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second) {
        return false;
    }
    const year_month_day date{std::chrono::year{*year}, std::chrono::month(unsigned(*month)),
                              std::chrono::day(unsigned(*day))};
    if (*year < 1 || !date.ok() || *hour > 23 || *minute > 59 || *second > 59) {
        return false;
    }
    entry.date = date;
    entry.time = hours{*hour} + minutes{*minute} + seconds{*second};
    return true;
}

// Appends as much of the piece as the text limit leaves room for.
void AppendLimited(LogEntry& entry, size_t& textChars, std::string_view piece) {
    const size_t room = kLogTextLimit - textChars;
    size_t taken = 0;
    size_t bytes = 0;
    for (; bytes < piece.size(); ++bytes) {
        if (IsLeadByte(piece[bytes])) {
            if (taken == room) {
                break;
            }
            ++taken;
        }
    }
    entry.text.append(piece.substr(0, bytes));
    textChars += taken;
}

std::string StampError(size_t index, std::string_view line, const CharOffsets& chars) {
    const size_t stampBytes = chars.count > 19 ? chars.at[19] : line.size();
    return "Строка " + std::to_string(index + 1) + " лога: «" +
           std::string(line.substr(0, stampBytes)) +
           "» не является датой и временем; строки после нее не прочитаны";
}

}  // namespace

LogRowKind ClassifyLogText(std::string_view utf8) {
    const std::string upper = ToUpperCyrillic(utf8);
    if (upper.find("ОШИБКА") != std::string::npos) {
        return LogRowKind::Error;
    }
    if (upper.find("РЕЕСТР ПОЛУЧЕН И СОХРАНЕН В ФАЙЛЕ") != std::string::npos) {
        return LogRowKind::RegistrySaved;
    }
    if (upper.find("РЕЕСТР НЕ ПОЛУЧЕН ПО ПРИЧИНЕ") != std::string::npos) {
        return LogRowKind::RegistryNotReceived;
    }
    return LogRowKind::Plain;
}

std::string FormatEntryDate(const LogEntry& entry) {
    if (!entry.dated()) {
        return {};
    }
    char text[16];
    std::snprintf(text, sizeof text, "%02u.%02u.%04d", unsigned(entry.date.day()),
                  unsigned(entry.date.month()), int(entry.date.year()));
    return text;
}

std::string FormatEntryTime(const LogEntry& entry) {
    if (!entry.dated()) {
        return {};
    }
    const hh_mm_ss<seconds> time{entry.time};
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", int(time.hours().count()),
                  int(time.minutes().count()), int(time.seconds().count()));
    return text;
}

LogReadResult ParseWorkLog(std::string_view cp1251, const LogReadProgress& progress) {
    const std::string text = Cp1251ToUtf8(cp1251);
    LogReadResult result;
    std::vector<LogEntry>& entries = result.entries;
    entries.reserve(text.size() / 80);
    size_t textChars = 0;  // characters of the last entry's text
    const auto classifyLast = [&] {
        if (!entries.empty()) {
            entries.back().kind = ClassifyLogText(entries.back().text);
        }
    };
    int reported = -1;
    size_t index = 0;
    for (size_t pos = 0; pos < text.size(); ++index) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) {
            end = text.size();
        }
        const std::string_view line(text.data() + pos, end - pos);
        pos = end;
        if (pos < text.size()) {
            pos += text.compare(pos, 2, "\r\n") == 0 ? 2 : 1;
        }
        if (progress) {
            const int percent = int(pos * 100 / text.size());
            if (percent > reported) {
                reported = percent;
                progress(percent);
            }
        }

        if (line.empty()) {
            continue;
        }
        if (line[0] < '0' || line[0] > '9') {
            if (entries.empty()) {
                entries.emplace_back().line = index;
                AppendLimited(entries.back(), textChars, line);
            } else {
                AppendLimited(entries.back(), textChars, " ");
                AppendLimited(entries.back(), textChars, line);
            }
            continue;
        }
        const CharOffsets chars(line);
        LogEntry entry;
        entry.line = index;
        if (!ReadStamp(line, chars, entry)) {
            result.error = StampError(index, line, chars);
            break;
        }
        classifyLast();
        entries.push_back(std::move(entry));
        textChars = 0;
        if (chars.count > 20) {
            AppendLimited(entries.back(), textChars, line.substr(chars.at[20]));
        }
    }
    classifyLast();
    return result;
}

LogReadResult ReadWorkLogFile(const std::string& path, const LogReadProgress& progress) {
    // The writer moves the log aside at 5 MiB; a log whose move kept failing grows on,
    // and this still reads it, but stops before a file that could not fit in memory.
    constexpr std::uint64_t kLargestLog = std::uint64_t(1) << 30;
    return ParseWorkLog(ReadRegularFile(path, kLargestLog), progress);
}

}  // namespace vardex
