#pragma once

#include "lists/address_ranges.h"

#include <string_view>
#include <vector>

namespace vardex {

class FileWriter;

// Writes an nftables file that `nft -f` loads as the table "inet vardex" with the
// interval sets "ipv4" and "ipv6" holding the ranges, merged and sorted first. Loading it
// again replaces the sets' elements in one transaction, so that a filter never sees them
// half filled. Empty sets are declared without elements.
void WriteNftSets(FileWriter& out, std::vector<Ipv4Range>& ipv4, std::vector<Ipv6Range>& ipv6,
                  std::string_view updateTime);

}  // namespace vardex
