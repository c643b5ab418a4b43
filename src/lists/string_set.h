#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace vardex {

// Texts gathered for sorting and removing duplicates, held compactly: their bytes side by
// side in large blocks and eight bytes of reference each, with no allocation per text.
// Hundreds of thousands of URLs take little more than their bytes.
class StringSet {
public:
    // The longest text kept; the registry reader bounds values below it.
    static constexpr size_t kLongestText = (size_t(1) << 24) - 1;

    // False, keeping nothing, for a text longer than kLongestText.
    bool add(std::string_view text);
    size_t size() const { return m_refs.size(); }

    // Drops every text and the memory they took.
    void clear();
    // Sorts the texts by their bytes and drops repeated ones; after it, each text once.
    void sortUnique();
    // Calls `take` with each text in the present order.
    template <typename Take>
    void forEach(Take take) const {
        for (std::uint64_t ref : m_refs) {
            take(textOf(ref));
        }
    }

private:
    struct Keyed;
    std::string_view textOf(std::uint64_t ref) const;
    void sortFrom(Keyed* begin, Keyed* end, size_t depth) const;

    std::vector<std::unique_ptr<char[]>> m_blocks;
    size_t m_blockUsed = 0;
    // Block index (16 bits), offset in it (24 bits) and length (24 bits) of each text.
    std::vector<std::uint64_t> m_refs;
};

}  // namespace vardex
