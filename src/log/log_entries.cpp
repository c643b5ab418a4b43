/*
 * Turns a Windows-1251 work log into entries for the viewer. ParseWorkLog converts the whole text
 * to UTF-8, splits it into lines and starts an entry at each line whose stamp ReadStamp accepts,
 * appending undated lines to the entry before. AppendLimited caps each entry's text by characters
 * through the textChars counter that the parse loop keeps. An entry is classified only once its
 * text is complete: when the next stamp arrives or the text ends.
 */
#include "log/log_entries.h"

#include "common/cp1251.h"
#include "common/files.h"
#include "common/text.h"
#include "log/letter_case.h"

#include <cstdio>

namespace vardex {
namespace {

using namespace std::chrono;

// True for any byte but a UTF-8 continuation byte (10xxxxxx), so counting these counts characters.
bool IsLeadByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

// The stamp exactly as the writer puts it at the start of a line ('d': a digit), then a
// blank before the text; the text begins at kTextStart.
constexpr std::string_view kStampPattern = "dddd-dd-dd dd:dd:dd";
// The stamp is 19 bytes and the blank one more, so the text starts at byte 20.
constexpr size_t kTextStart = kStampPattern.size() + 1;

bool IsAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}

bool HasStampShape(std::string_view line) {
    if (line.size() < kStampPattern.size()) {
        return false;
    }
    for (size_t i = 0; i < kStampPattern.size(); ++i) {
        const bool fits =
            kStampPattern[i] == 'd' ? IsAsciiDigit(line[i]) : line[i] == kStampPattern[i];
        if (!fits) {
            return false;
        }
    }
    // An entry with an empty text may have lost its trailing blank in an editor.
    return line.size() == kStampPattern.size() || line[kStampPattern.size()] == ' ';
}

// The number written at bytes first..first+length-1, all digits by HasStampShape.
int NumberAt(std::string_view line, size_t first, size_t length) {
    int value = 0;
    for (char c : line.substr(first, length)) {
        value = value * 10 + (c - '0');
    }
    return value;
}

bool ReadStamp(std::string_view line, LogEntry& entry) {
    if (!HasStampShape(line)) {
        return false;
    }
    // Offsets follow kStampPattern: year 0..3, month 5..6, day 8..9, hour 11..12, minute 14..15,
    // second 17..18.
    const int year = NumberAt(line, 0, 4);
    const int hour = NumberAt(line, 11, 2);
    const int minute = NumberAt(line, 14, 2);
    const int second = NumberAt(line, 17, 2);
    const year_month_day date{std::chrono::year{year},
                              std::chrono::month(unsigned(NumberAt(line, 5, 2))),
                              std::chrono::day(unsigned(NumberAt(line, 8, 2)))};
    // date.ok() refuses a month or day out of range for the year, such as 2023-02-29; year 0000 is
    // refused apart, since ok() would accept it.
    if (year < 1 || !date.ok() || hour > 23 || minute > 59 || second > 59) {
        return false;
    }
    entry.date = date;
    entry.time = hours{hour} + minutes{minute} + seconds{second};
    return true;
}

// Appends as much of the piece as the text limit leaves room for.
void AppendLimited(LogEntry& entry, size_t& textChars, std::string_view piece) {
    // taken never exceeds room, so textChars stays at most kLogTextLimit and room cannot
    // underflow.
    const size_t room = kLogTextLimit - textChars;
    size_t taken = 0;
    size_t bytes = 0;
    // Stops at the first lead byte past the room, so a character is never cut: with room 1 and
    // "ая" (D0 B0 D1 8F), bytes ends at 2.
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

std::string StampError(size_t index, std::string_view line) {
    // Lines are counted from 1 here, for people; the quoted part is at most the stamp's length in
    // characters.
    return "Строка " + std::to_string(index + 1) + " лога: «" +
           std::string(Utf8Prefix(line, kStampPattern.size())) +
           "» не является датой и временем; строки после нее не прочитаны";
}

}  // namespace

LogRowKind ClassifyLogText(std::string_view utf8) {
    // Upper-cased once, so all three searches ignore letter case; the order of the checks decides
    // which kind wins.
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
    // A guess of about 80 bytes per entry, only to spare reallocations.
    entries.reserve(text.size() / 80);
    size_t textChars = 0;  // characters of the last entry's text
    const auto classifyLast = [&] {
        if (!entries.empty()) {
            entries.back().kind = ClassifyLogText(entries.back().text);
        }
    };
    // Starts below 0 so that even a first share of 0 is reported.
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
            // CR LF counts as one line end, a lone CR or LF as one each, so CR CR yields an empty
            // line.
            pos += text.compare(pos, 2, "\r\n") == 0 ? 2 : 1;
        }
        if (progress) {
            // pos is already past the line end, so the last line reports 100; the text cannot be
            // empty inside the loop.
            const int percent = int(pos * 100 / text.size());
            if (percent > reported) {
                reported = percent;
                progress(percent);
            }
        }

        if (line.empty()) {
            continue;
        }
        // Only a leading digit can start a stamp; any other first byte, a UTF-8 lead included,
        // continues the entry before.
        if (line[0] < '0' || line[0] > '9') {
            if (entries.empty()) {
                // Lines before the first stamp form one undated entry, at the index of its first
                // line.
                entries.emplace_back().line = index;
                AppendLimited(entries.back(), textChars, line);
            } else {
                // The joining blank counts against the limit like any character.
                AppendLimited(entries.back(), textChars, " ");
                AppendLimited(entries.back(), textChars, line);
            }
            continue;
        }
        LogEntry entry;
        entry.line = index;
        // A line beginning with a digit but with no valid stamp ends the reading; earlier entries
        // are kept, and the last is still classified after the loop.
        if (!ReadStamp(line, entry)) {
            result.error = StampError(index, line);
            break;
        }
        classifyLast();
        entries.push_back(std::move(entry));
        textChars = 0;
        // A line that is only the stamp, with or without its blank, adds no text.
        if (line.size() > kTextStart) {
            AppendLimited(entries.back(), textChars, line.substr(kTextStart));
        }
    }
    classifyLast();
    return result;
}

LogReadResult ReadWorkLogFile(const std::string& path, const LogReadProgress& progress) {
    // Refused by its size before any of it is read: the rows take several times the
    // file's size in memory.
    if (FileSizeOf(path) > kLargestViewedLog) {
        throw FileError("Файл лога \"" + path + "\" слишком велик для просмотра (" +
                        std::to_string(FileSizeOf(path)) +
                        " байт): просматриваются файлы не больше " +
                        std::to_string(kLargestViewedLog / (1024 * 1024)) + " МБ");
    }
    // The same bound is passed on to the read, for a file that grew after the size check.
    return ParseWorkLog(ReadRegularFile(path, kLargestViewedLog), progress);
}

}  // namespace vardex
