#include "registry/rpz_zone.h"

#include "common/file_writer.h"
#include "registry/domain_name.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace vardex {
namespace {

// "*." before the name and "." between it and the origin.
constexpr size_t kLongestZoneName = kLongestDnsName - 3 - kLongestRpzOrigin;

// The zone's serial must grow with each new dump: the seconds of its update time (the
// zone it is written in makes no difference to the order); the present time when the
// dump has none.
std::uint32_t SerialOf(std::string_view updateTime) {
    int year = 0;
    unsigned month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const std::string text(updateTime.substr(0, 19));
    if (std::sscanf(text.c_str(), "%4d-%2u-%2uT%2u:%2u:%2u", &year, &month, &day, &hour, &minute,
                    &second) == 6) {
        const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month),
                                               std::chrono::day(day)};
        if (date.ok()) {
            const std::int64_t days = std::chrono::sys_days(date).time_since_epoch().count();
            return std::uint32_t(days * 86400 + hour * 3600 + minute * 60 + second);
        }
    }
    return std::uint32_t(std::time(nullptr));
}

// A name whose last label begins with "rpz-" is no name in a response-policy zone but a
// trigger of another kind: "8.0.0.0.10.rpz-ip" would answer NXDOMAIN for every name that
// resolves into 10.0.0.0/8, "rpz-client-ip" for every query from an address.
bool IsRpzTrigger(std::string_view name) {
    const size_t dot = name.rfind('.');
    const std::string_view last = dot == std::string_view::npos ? name : name.substr(dot + 1);
    return last.size() >= 4 && (last[0] | 0x20) == 'r' && (last[1] | 0x20) == 'p' &&
           (last[2] | 0x20) == 'z' && last[3] == '-';
}

}  // namespace

std::uint64_t WriteRpzZone(FileWriter& out, const StringSet& domains, const StringSet& masks,
                           std::string_view updateTime) {
    out.write("; Реестр от ");
    out.write(updateTime);
    out.write("\n$TTL 300\n@ IN SOA localhost. root.localhost. ");
    out.write(std::to_string(SerialOf(updateTime)));
    out.write(" 3600 600 86400 300\n@ IN NS localhost.\n");
    std::uint64_t skipped = 0;
    const auto writeAll = [&](const StringSet& names, std::string_view prefix) {
        names.forEach([&](std::string_view name) {
            if (!IsDnsName(name, kLongestZoneName) || IsRpzTrigger(name)) {
                ++skipped;
                return;
            }
            out.write(prefix);
            out.write(name);
            out.write(" CNAME .\n");
        });
    };
    writeAll(domains, "");
    writeAll(masks, "*.");
    return skipped;
}

}  // namespace vardex
