#pragma once

#include "registry/dump_value_list.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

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
    std::array<DumpValueList, kDumpListCount> lists;
};

class DumpVisitor {
public:
    virtual ~DumpVisitor() = default;
    // Once, before any entry.
    virtual void header(const DumpHeader& header) = 0;
    // Each content child of the document element, in document order. The entry is valid
    // only during the call. Returning false ends the reading.
    virtual bool entry(const DumpEntry& entry) = 0;
    // Each value of an entry's lists on its own, as its element ends, before entry() for
    // the whole entry: the entry's attributes are read, its lists still filling. Joined
    // lists cannot be split again, since a value may hold the separator. A value longer
    // than kLongestKeptValue comes cut to it, with `cut` set.
    // Called only for a visitor that takes values (takesValues), since keeping each value
    // apart costs a copy of every text.
    virtual void value(const DumpEntry& /*entry*/, DumpList /*list*/, std::string_view /*text*/,
                       bool /*cut*/) {}
    virtual bool takesValues() const { return false; }
    // False when the visitor takes the values from value() alone: the entries then come
    // with their lists empty, which spares joining every value once more.
    virtual bool joinsLists() const { return true; }
};

// Fills the buffer with the next bytes of the document; returns how many, 0 at its end.
// Throws on a read failure.
using DumpSource = std::function<size_t(char* buffer, size_t capacity)>;

// Real tags take well under a kilobyte, and real dumps nest three or four levels deep.
// A tag is measured between the blocks read, so one up to a block longer may pass.
inline constexpr size_t kLongestDumpTag = size_t(1) << 20;
inline constexpr int kDeepestDumpNesting = 64;

// Streams a registry document (UTF-8, or Windows-1251 when it says so) through the
// visitor, one entry at a time, in memory bounded whatever the document holds. Refused
// as malformed, so that no entity can expand and no markup costs time or memory out of
// all proportion: a document type declaration, a tag (or comment, ...) longer than
// kLongestDumpTag bytes, elements nested deeper than kDeepestDumpNesting. Returns false
// when the visitor ended the reading. Throws DumpError for a malformed document.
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
