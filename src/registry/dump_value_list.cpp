/*
 * Collects the texts and ts attributes of one value list as the dump reader feeds each value in
 * pieces, with every joined string capped at kLongestKeptValue bytes. startItem closes the
 * previous value by folding its length into the shape digest before any separator goes in. So
 * textShape must add the length of the value still open itself.
 */
#include "registry/dump_value_list.h"

#include "registry/cell_limits.h"

#include <algorithm>

namespace vardex {
namespace {

void AppendKept(std::string& joined, std::string_view piece) {
    // Once the bound is reached, later pieces and separators are dropped. A piece that would cross
    // the bound is cut: with 10 bytes left, a 25-byte piece keeps 10.
    if (joined.size() >= kLongestKeptValue) {
        return;
    }
    piece = piece.substr(0, kLongestKeptValue - joined.size());
    // Grown by doubling, a text just past half the bound would take twice the bound.
    const size_t wanted = joined.size() + piece.size();
    if (wanted > joined.capacity()) {
        joined.reserve(std::min(std::max(wanted, 2 * joined.capacity()), kLongestKeptValue));
    }
    joined += piece;
}

}  // namespace

void DumpValueList::startItem(std::string_view ts) {
    if (m_items > 0) {
        // The length of the value just ended is measured from m_itemStart, before the ";" is
        // appended, so a separator never counts in a value's length.
        m_shape.addNumber(m_texts.size() - m_itemStart);
        AppendKept(m_texts, ";");
        AppendKept(m_stamps, ";");
    }
    m_itemStart = m_texts.size();
    AppendKept(m_stamps, ts);
    // m_stamped records whether any value had a ts. With it, stamps() returns empty instead of
    // ";;" for three unstamped values.
    m_stamped = m_stamped || !ts.empty();
    ++m_items;
}

void DumpValueList::appendText(std::string_view piece) {
    AppendKept(m_texts, piece);
}

void DumpValueList::clear() {
    m_texts.clear();
    m_stamps.clear();
    m_items = 0;
    m_itemStart = 0;
    m_shape = {};
    m_stamped = false;
}

std::uint64_t DumpValueList::textShape() const {
    Digest shape = m_shape;
    // Works on a copy, so the open value's length and the item count are added without changing
    // the list, and repeated calls give the same result.
    shape.addNumber(m_texts.size() - m_itemStart);
    shape.addNumber(m_items);
    return shape.value();
}

std::string_view DumpValueList::stamps() const {
    return m_stamped ? std::string_view(m_stamps) : std::string_view();
}

}  // namespace vardex
