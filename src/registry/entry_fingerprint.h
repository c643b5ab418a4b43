#pragma once

#include "registry/dump_reader.h"

#include <cstdint>
#include <string_view>

namespace vardex {

// What the comparison of two dumps keeps of an entry: 16 bytes, whatever the entry holds.
struct EntryFingerprint {
    std::uint64_t id = 0;       // of the content id
    std::uint64_t content = 0;  // of the hash attribute, or of every value without one
};

// An entry with a hash attribute is told by it: the registry operator changes the hash
// whenever the entry changes. Without one, every value counts.
EntryFingerprint FingerprintOf(const DumpEntry& entry);

}  // namespace vardex
