#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vardex {

// A registry document that cannot be read; the message says why, in Russian.
class DumpError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The attributes of the document element.
struct DumpHeader {
    std::string formatVersion;
    std::string updateTime;
};

// One value of an entry (an address, a domain, ...) with its optional time stamp.
struct DumpItem {
    std::string text;
    std::string ts;
};

// The lists of values an entry may hold, by the element names url, domain, ip,
// ipSubnet, ipv6 and ipv6Subnet.
enum DumpList : size_t { kUrls, kDomains, kIps, kIpSubnets, kIpv6s, kIpv6Subnets, kDumpListCount };

// One content element of the registry; a missing attribute reads as empty.
struct DumpEntry {
    std::string id;
    std::string includeTime;
    std::string urgencyType;
    std::string entryType;
    std::string blockType;
    std::string hash;
    std::string ts;
    // From the first decision element; empty without one.
    std::string decisionDate;
    std::string decisionNumber;
    std::string decisionOrg;
    std::array<std::vector<DumpItem>, kDumpListCount> lists;
};

class DumpVisitor {
public:
    virtual ~DumpVisitor() = default;
    // Once, before any entry.
    virtual void header(const DumpHeader& header) = 0;
    // Each content child of the document element, in document order. The entry is valid
    // only during the call. Returning false ends the reading.
    virtual bool entry(const DumpEntry& entry) = 0;
};

// Fills the buffer with the next bytes of the document; returns how many, 0 at its end.
// Throws on a read failure.
using DumpSource = std::function<size_t(char* buffer, size_t capacity)>;

// Streams a registry document (UTF-8, or Windows-1251 when it says so) through the
// visitor, one entry at a time. Documents with a type declaration are refused, so no
// entity can expand. Returns false when the visitor ended the reading. Throws DumpError
// for a malformed document.
bool ReadDump(const DumpSource& source, DumpVisitor& visitor);

struct DumpSummary {
    DumpHeader header;
    std::uint64_t entries = 0;
};

// The header and the number of entries, reading the document once without keeping any
// entry; nullopt when stopRequested, polled between blocks, says so. Throws DumpError as
// ReadDump does.
std::optional<DumpSummary> SummarizeDump(const DumpSource& source,
                                         const std::function<bool()>& stopRequested = {});

}  // namespace vardex
