/*
 * Reads the updateTime marker from the first bytes of dump.xml in a ZIP archive, and converts
 * registry timestamps to Unix seconds. ReadDumpUpdateTime unpacks only the header window and
 * passes it to DumpUpdateTimeOf.
 */
#include "registry/dump_header.h"

#include "common/cp1251.h"
#include "registry/zip_handle.h"

#include <cstdio>
#include <ctime>

namespace vardex {

std::string DumpUpdateTimeOf(std::string_view dumpStart) {
    constexpr std::string_view kAttribute = "updateTime=\"";
    // Both the attribute and its closing quote must lie within the window. A value cut off at the
    // window's end gives an empty result.
    const std::string_view window = dumpStart.substr(0, kDumpHeaderWindow);
    const size_t at = window.find(kAttribute);
    if (at == std::string_view::npos) {
        return {};
    }
    const size_t begin = at + kAttribute.size();
    const size_t end = window.find('"', begin);
    if (end == std::string_view::npos) {
        return {};
    }
    // The marker is converted from Windows-1251 to UTF-8.
    return Cp1251ToUtf8(window.substr(begin, end - begin));
}

std::string ReadDumpUpdateTime(const std::string& path) {
    try {
        const ZipArchive archive = OpenZipFile(path);
        // ZIP_FL_ENC_RAW compares the entry name as raw bytes.
        const zip_int64_t index = zip_name_locate(archive.get(), "dump.xml", ZIP_FL_ENC_RAW);
        if (index < 0) {
            return {};
        }
        return DumpUpdateTimeOf(
            ReadZipEntry(archive.get(), zip_uint64_t(index), kDumpHeaderWindow));
    } catch (...) {
        return {};
    }
}

std::optional<std::int64_t> ParseDumpTime(std::string_view text) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, consumed = 0;
    const std::string copy(text);
    // %n counts the characters consumed. Requiring 19 enforces two-digit fields, so
    // "2024-3-05T07:08:09" consumes 18 and is rejected.
    if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute,
                    &second, &consumed) != 6 ||
        consumed != 19 || month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 ||
        minute > 59 || second > 60) {
        return std::nullopt;
    }
    // The fraction digits are skipped, not rounded.
    std::string_view rest = text.substr(19);
    if (rest.starts_with('.')) {
        rest.remove_prefix(1);
        while (!rest.empty() && rest.front() >= '0' && rest.front() <= '9') {
            rest.remove_prefix(1);
        }
    }
    // Without an offset the time is taken as +03:00.
    int offsetMinutes = 3 * 60;
    if (rest == "Z") {
        offsetMinutes = 0;
    } else if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':') {
        int offsetHours = 0, offsetRest = 0;
        if (std::sscanf(std::string(rest.substr(1)).c_str(), "%2d:%2d", &offsetHours,
                        &offsetRest) != 2 ||
            offsetHours > 14 || offsetRest > 59) {
            return std::nullopt;
        }
        // "-05:30" gives -330 minutes.
        offsetMinutes = (rest[0] == '-' ? -1 : 1) * (offsetHours * 60 + offsetRest);
    } else if (!rest.empty()) {
        return std::nullopt;
    }
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // timegm reads the fields as UTC, and the offset is then subtracted. For
    // "2024-03-05T07:08:09+03:00", 07:08:09 less 10800 seconds is 04:08:09 UTC.
    return std::int64_t(timegm(&parts)) - std::int64_t(offsetMinutes) * 60;
}

}  // namespace vardex
