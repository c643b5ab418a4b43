#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vardex {

// A set of 64-bit digests of ids in one flat table: 8 to 16 bytes an id, where a set of
// nodes takes some 40. The ids are digests already, spread evenly over the table.
class IdSet {
public:
    // False when the id was in the set.
    bool insert(std::uint64_t id);
    size_t size() const { return m_size; }

private:
    void grow();

    std::vector<std::uint64_t> m_slots;  // 0 marks a free slot; the id 0 is kept apart
    size_t m_size = 0;
    bool m_holdsZero = false;
};

}  // namespace vardex
