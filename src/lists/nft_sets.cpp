#include "lists/nft_sets.h"

#include "common/file_writer.h"

#include <string>

namespace vardex {
namespace {

struct SetType {
    std::string_view name;
    std::string_view type;
};

constexpr SetType kIpv4Set = {"ipv4", "ipv4_addr"};
constexpr SetType kIpv6Set = {"ipv6", "ipv6_addr"};

void DeclareSet(FileWriter& out, const SetType& set) {
    out.write("\tset ");
    out.write(set.name);
    out.write(" {\n\t\ttype ");
    out.write(set.type);
    out.write("\n\t\tflags interval\n\t}\n");
}

template <typename Number>
void FillSet(FileWriter& out, const SetType& set, std::vector<AddressRange<Number>>& ranges) {
    MergeRanges(ranges);
    if (ranges.empty()) {
        return;
    }
    out.write("add element inet vardex ");
    out.write(set.name);
    out.write(" {\n");
    for (size_t i = 0; i < ranges.size(); ++i) {
        out.write("\t");
        out.write(NftElement(ranges[i]));
        out.write(i + 1 < ranges.size() ? ",\n" : "\n");
    }
    out.write("}\n");
}

}  // namespace

void WriteNftSets(FileWriter& out, std::vector<Ipv4Range>& ipv4, std::vector<Ipv6Range>& ipv6,
                  std::string_view updateTime) {
    out.write("#!/usr/sbin/nft -f\n# Реестр от ");
    out.write(updateTime);
    // Declaring what exists already changes nothing, so the first load and every later
    // one go the same way; only the sets' elements are replaced, and chains the
    // administrator keeps in the table stay.
    out.write("\n\ntable inet vardex {\n");
    DeclareSet(out, kIpv4Set);
    DeclareSet(out, kIpv6Set);
    out.write("}\n\nflush set inet vardex ipv4\nflush set inet vardex ipv6\n\n");
    FillSet(out, kIpv4Set, ipv4);
    FillSet(out, kIpv6Set, ipv6);
}

}  // namespace vardex
