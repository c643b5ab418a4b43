/*
 * Reduces a dump entry to two 64-bit FNV-1a digests, one of its id and one of its content, so that
 * two dumps can be compared entry by entry in fixed memory.
 */
#include "registry/entry_fingerprint.h"

#include <functional>
#include <initializer_list>

namespace vardex {
namespace {

// 64-bit FNV-1a over the fields with their lengths, so that no two different sequences
// of fields join to the same bytes.
class Fnv1a {
public:
    void add(std::string_view text) {
        // Each field is preceded by its length as eight little-endian bytes, so the fields ("ab",
        // "c") and ("a", "bc") feed different bytes.
        addLength(text.size());
        for (const char c : text) {
            addByte(static_cast<unsigned char>(c));
        }
    }
    std::uint64_t value() const { return m_value; }

private:
    void addLength(std::uint64_t length) {
        for (int shift = 0; shift < 64; shift += 8) {
            addByte(static_cast<unsigned char>(length >> shift));
        }
    }
    void addByte(unsigned char byte) {
        m_value ^= byte;
        m_value *= 0x100000001b3ULL;
    }

    std::uint64_t m_value = 0xcbf29ce484222325ULL;
};

}  // namespace

EntryFingerprint FingerprintOf(const DumpEntry& entry) {
    Fnv1a id;
    id.add(entry.id);
    Fnv1a content;
    if (!entry.hash.empty()) {
        content.add("hash");
        content.add(entry.hash);
        return {id.value(), content.value()};
    }
    // Without a hash, the scalar fields go in a fixed order, then each list in DumpList order adds
    // its joined texts and its stamps. An empty stamps() still adds its eight length bytes.
    for (const std::string* field :
         {&entry.includeTime, &entry.urgencyType, &entry.entryType, &entry.blockType, &entry.ts,
          &entry.decisionDate, &entry.decisionNumber, &entry.decisionOrg}) {
        content.add(*field);
    }
    for (const DumpValueList& list : entry.lists) {
        content.add(list.texts());
        content.add(list.stamps());
    }
    return {id.value(), content.value()};
}

}  // namespace vardex
