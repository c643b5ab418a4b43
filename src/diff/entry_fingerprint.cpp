/*
 * Reduces a dump entry to three 64-bit digests and decides from them whether two entries of one id
 * are the same.
 */
#include "diff/entry_fingerprint.h"

#include "registry/digest.h"

#include <initializer_list>

namespace vardex {

EntryFingerprint FingerprintOf(const DumpEntry& entry) {
    EntryFingerprint print;
    Digest id;
    id.add(entry.id);
    print.id = id.value();
    if (!entry.hash.empty()) {
        Digest hash;
        hash.add(entry.hash);
        // Setting the low bit keeps a real hash's digest from being 0, which SameEntry reads as no
        // hash.
        print.hash = hash.value() | 1;
    }
    Digest values;
    for (const std::string* field :
         {&entry.includeTime, &entry.urgencyType, &entry.entryType, &entry.blockType,
          &entry.decisionDate, &entry.decisionNumber, &entry.decisionOrg}) {
        values.add(*field);
    }
    for (const DumpValueList& list : entry.lists) {
        values.add(list.texts());
        values.addNumber(list.textShape());
    }
    print.values = values.value();
    return print;
}

bool SameEntry(const EntryFingerprint& older, const EntryFingerprint& newer) {
    // Hashes decide only when both are present; if either is 0, the values digests are compared.
    return older.hash != 0 && newer.hash != 0 ? older.hash == newer.hash
                                              : older.values == newer.values;
}

}  // namespace vardex
