/*
 * Writes an nft script holding one inet table named vardex with two interval sets, ipv4 and ipv6.
 * Each list of address ranges is first passed through MergeRanges, then written as elements.
 */
#include "registry/nft_sets.h"

#include "common/file_writer.h"

#include <string>

namespace vardex {
namespace {

template <typename Number>
void WriteSet(FileWriter& out, std::string_view name, std::string_view type,
              std::vector<AddressRange<Number>>& ranges) {
    MergeRanges(ranges);
    out.write("\tset ");
    out.write(name);
    out.write(" {\n\t\ttype ");
    out.write(type);
    out.write("\n\t\tflags interval\n");
    // An empty list yields a set with no elements clause, so both sets are always declared.
    if (!ranges.empty()) {
        out.write("\t\telements = {\n");
        for (size_t i = 0; i < ranges.size(); ++i) {
            out.write("\t\t\t");
            out.write(NftElement(ranges[i]));
            // Commas go only between elements: with three ranges, the first two end in ",\n" and
            // the last in "\n".
            out.write(i + 1 < ranges.size() ? ",\n" : "\n");
        }
        out.write("\t\t}\n");
    }
    out.write("\t}\n");
}

}  // namespace

void WriteNftSets(FileWriter& out, std::vector<Ipv4Range>& ipv4, std::vector<Ipv6Range>& ipv6,
                  std::string_view updateTime) {
    out.write("#!/usr/sbin/nft -f\n# Реестр от ");
    out.write(updateTime);
    // Declaring the table before deleting it lets the first load succeed too.
    out.write("\n\ntable inet vardex\ndelete table inet vardex\n\ntable inet vardex {\n");
    WriteSet(out, "ipv4", "ipv4_addr", ipv4);
    WriteSet(out, "ipv6", "ipv6_addr", ipv6);
    out.write("}\n");
}

}  // namespace vardex
