#include "lists/rpz_zone.h"

#include "common/file_writer.h"
#include "lists/domain_name.h"
#include "registry/dump_header.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <limits>

namespace vardex {
namespace {

// "*." before the name and "." between it and the origin.
constexpr size_t kLongestZoneName = kLongestDnsName - 3 - kLongestRpzOrigin;

constexpr std::string_view kSoaStart = "\n@ IN SOA localhost. root.localhost. ";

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

std::uint32_t RpzSerial(std::string_view updateTime, std::optional<std::uint32_t> previous,
                        std::int64_t now) {
    constexpr std::int64_t kLargest = std::numeric_limits<std::uint32_t>::max();
    std::int64_t seconds = ParseDumpTime(updateTime).value_or(now);
    if (seconds <= 0 || seconds > kLargest) {
        seconds = std::clamp<std::int64_t>(now, 1, kLargest);
    }
    const auto serial = std::uint32_t(seconds);
    if (previous && serial <= *previous) {
        return *previous + 1;  // past the largest it wraps, which is still "greater" to DNS
    }
    return serial;
}

std::optional<std::uint32_t> ReadRpzSerial(const std::string& zonePath) {
    // The zone of the folder being replaced, read as ours: not through a link, not waiting
    // on a FIFO put in its place.
    const int fd = ::open(zonePath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat status {};
    std::string head(4096, '\0');
    ssize_t got = -1;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        got = ::read(fd, head.data(), head.size());
    }
    ::close(fd);
    head.resize(got > 0 ? size_t(got) : 0);
    const size_t start = head.find(kSoaStart);
    if (start == std::string::npos) {
        return std::nullopt;
    }
    const char* first = head.data() + start + kSoaStart.size();
    const char* last = head.data() + head.size();
    std::uint32_t serial = 0;
    const auto [end, error] = std::from_chars(first, last, serial);
    if (error != std::errc() || end == last || *end != ' ') {
        return std::nullopt;
    }
    return serial;
}

std::uint64_t WriteRpzZone(FileWriter& out, const StringSet& domains, const StringSet& masks,
                           std::string_view updateTime, std::uint32_t serial) {
    out.write("; Реестр от ");
    out.write(updateTime);
    out.write("\n$TTL 300");
    out.write(kSoaStart);
    out.write(std::to_string(serial));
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
