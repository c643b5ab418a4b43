#pragma once

#include "registry/dump_reader.h"

#include <cstdint>
#include <string_view>

namespace vardex {

// What the comparison of two dumps keeps of an entry: 24 bytes, whatever the entry holds.
struct EntryFingerprint {
    std::uint64_t id = 0;      // of the content id
    std::uint64_t hash = 0;    // of the hash attribute; 0 for an entry without one
    std::uint64_t values = 0;  // of what the entry blocks and why
};

// The values' digest covers the entry's types, inclusion time, urgency, decision and every
// value, each apart (two values "a" and "b" differ from one "a;b"); not the time stamps,
// which say when, not what.
EntryFingerprint FingerprintOf(const DumpEntry& entry);

// Whether two fingerprints of one id are of the same entry. The registry operator changes
// an entry's hash whenever the entry changes, so two hashes decide; when one dump has none
// (a format before hashes beside one after), the values do.
bool SameEntry(const EntryFingerprint& older, const EntryFingerprint& newer);

}  // namespace vardex
