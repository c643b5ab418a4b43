/*
 * Open-addressing hash set with linear probing. The table size is a power of two, so `id & mask`
 * picks the slot. It grows before it is more than half full, so a probe always reaches a free
 * slot.
 */
#include "diff/id_set.h"

namespace vardex {

bool IdSet::insert(std::uint64_t id) {
    if (id == 0) {
        const bool added = !m_holdsZero;
        m_holdsZero = true;
        m_size += added ? 1 : 0;
        return added;
    }
    // With 16 slots the 8th id fits, since (7 + 1) * 2 = 16; the 9th grows the table to 32.
    if ((m_size + 1) * 2 > m_slots.size()) {
        grow();
    }
    const size_t mask = m_slots.size() - 1;
    for (size_t slot = id & mask;; slot = (slot + 1) & mask) {
        if (m_slots[slot] == id) {
            return false;
        }
        if (m_slots[slot] == 0) {
            m_slots[slot] = id;
            ++m_size;
            return true;
        }
    }
}

void IdSet::grow() {
    std::vector<std::uint64_t> old(m_slots.empty() ? 16 : m_slots.size() * 2, 0);
    old.swap(m_slots);
    const size_t mask = m_slots.size() - 1;
    for (const std::uint64_t id : old) {
        if (id != 0) {
            size_t slot = id & mask;
            while (m_slots[slot] != 0) {
                slot = (slot + 1) & mask;
            }
            m_slots[slot] = id;
        }
    }
}

}  // namespace vardex
