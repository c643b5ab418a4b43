#pragma once

#include "registry/digest.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace vardex {

// The values of one kind of an entry (its url elements, its ip elements, ...) as the
// table shows them: their texts joined by ";" in document order, and their ts attributes
// joined the same way, a value without ts leaving an empty place. However many values a
// dump piles up, each joined text is kept only up to kLongestKeptValue bytes; the rest is
// dropped, and a table cuts a text that long with its mark.
class DumpValueList {
public:
    // A new value with its ts (empty without one); its text follows in pieces.
    void startItem(std::string_view ts);
    void appendText(std::string_view piece);
    void clear();

    size_t items() const { return m_items; }
    const std::string& texts() const { return m_texts; }
    // Empty when no value has a ts, rather than a row of separators.
    std::string_view stamps() const;
    // A digest of the lengths of the values in texts(): with it, texts() tells the values
    // apart even when one holds ";".
    std::uint64_t textShape() const;

private:
    std::string m_texts;
    std::string m_stamps;
    size_t m_items = 0;
    size_t m_itemStart = 0;  // where the last value's text begins in m_texts
    Digest m_shape;          // of the lengths of the values before it
    bool m_stamped = false;
};

}  // namespace vardex
